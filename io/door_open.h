// Opening the door: the screen, the link, the clock and the status area,
// from the kit's tables as start-up filled them.
#pragma once

struct DoorIo;

// handshake as serial_open takes it.
void door_open(DoorIo& io, int handshake);
