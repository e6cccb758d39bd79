// Opening the door: the screen, the link, the clock and the status area,
// from the kit's tables as start-up filled them.
#pragma once

struct DoorIo;

// A remote call's line opens with RTS/CTS handshake.
void door_open(DoorIo& io);
