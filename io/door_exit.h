// The end of a call from the kit: door_exit, the one orderly way back to the
// BBS, and the hang-up and lost carrier that lead to it. door_exit ends the
// call by throwing CallEnded (platform/call_end.h); every ending that the door
// itself reaches passes through it.
#pragma once

struct DoorIo;

[[noreturn]] void door_exit(DoorIo& io);
// The status notice, then DTR dropped for a moment (nothing on a local run).
void door_hang_up(DoorIo& io);
// The notice, the pause, then door_exit.
[[noreturn]] void door_lost_carrier(DoorIo& io);
