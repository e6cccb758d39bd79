// The end of the call: the one value that carries it to the top of the
// program, and the system's request to end.
#pragma once

#include "platform/machine.h"

// The end of the call, however it comes: thrown where the call ends (the
// door's own door_exit, a drop file that cannot be read, a line the sysop
// named that cannot be had) and caught once, at the top of the program, where
// code becomes the exit code. What the call held is put back by destructors
// on the way: the line and the console by the PlatformSession, files by
// their own records.
struct CallEnded {
    int code = 0;
};

// True once the system asked the door to end (SIGTERM, or any signal that is
// not a fault of the door's own, SIGHUP aside): the call ends at the next
// check point as when the sysop presses Alt-X.
bool end_requested(Machine& machine);
// The signal that asked the call to end (SIGTERM, SIGQUIT, SIGRTMIN+3 ...),
// 0 when none did.
int end_request_signal();
