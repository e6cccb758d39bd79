// Opening the door: the screen, the link, the clock, the status area, from
// the kit's tables as start-up filled them.
#pragma once

// handshake as serial_open takes it.
void door_open(int handshake);
