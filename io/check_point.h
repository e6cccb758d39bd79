// The check point that the door's print and key functions pass through: the
// F1 trap, the system's request to end (SIGTERM), and the time check. Here
// the kit acts on what the clock finds due: the low-time warning, and the
// end of the call at the time limit.
#pragma once
#include <cstdint>

struct DoorIo;

// The routine check.
void door_check_point(DoorIo& io);
// The status area drawn anew (when it is shown), then the routine check.
void door_redraw_status(DoorIo& io);
// The time limit: the notice, the message, the hang-up and door_exit.
[[noreturn]] void door_time_exceeded(DoorIo& io);

// The minutes left and a new limit, each with its check.
int16_t door_minutes_left(DoorIo& io);
void door_set_minutes_left(DoorIo& io, int16_t minutes);
// The clock stops for a chat and goes on with the minutes it had.
void door_pause_clock(DoorIo& io);
void door_continue_clock(DoorIo& io);

// The F1 trap, armed at start-up: once the sysop presses F1, the next check
// point disarms it and throws F1Pressed. The step it interrupts goes no
// further; the layer that shows the closing screen catches it, so nothing
// below needs to know of that screen.
struct F1Pressed {};
void door_arm_f1(DoorIo& io, bool on);
