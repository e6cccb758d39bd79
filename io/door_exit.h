// The end of a call from the kit: door_exit, the one orderly way back to the
// BBS, and the hang-up and lost carrier that lead to it. Every ending that the
// door itself reaches passes through door_exit, which throws CallEnding before
// anything of the way back is sent. The layer that runs the call catches it
// once, does its own part of the ending (the reader's counts saved) and then
// calls door_finish_exit, which ends the call with CallEnded
// (platform/call_end.h). So the kit knows nothing of the layers above, and
// they need not know where the call ended.
#pragma once

struct DoorIo;

// The call is ending: thrown by door_exit, finished by door_finish_exit.
struct CallEnding {};

[[noreturn]] void door_exit(DoorIo& io);
// The way back: the minutes left into the call's record, the attributes
// reset, "Returning to BBS" (a local screen cleared instead), the line
// closed, then CallEnded.
[[noreturn]] void door_finish_exit(DoorIo& io);
// The status notice, then DTR dropped for a moment (nothing on a local run).
void door_hang_up(DoorIo& io);
// The one handler of a lost line, whichever look found it (the sysop keys'
// step, an "any key" wait, the check point once the line's grace is over):
// the ending named (the BBS's SIGHUP, when the backend saw it, named it
// first), the notice, the pause, then door_exit.
[[noreturn]] void door_lost_carrier(DoorIo& io);
