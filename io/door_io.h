// The door kit's state for one call, in one record that every kit
// procedure takes: the machine it runs on (line, console, clock), the kit's
// tables, the link, the clock and the idle timer, the local screen and its
// hardware cursor, the caller's keys and character set and the F1 trap.
#pragma once
#include <cstdint>

#include "io/caller_keys.h"
#include "io/caller_output.h"
#include "io/kit.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "screen/screen.h"

// The caller's time allowance on the BIOS clock (io/timekeeping.h).
struct DoorClock {
    int32_t start_tick = 0;
    int32_t day_wrap_ticks = 0;
    int32_t limit_ticks = 0;
    bool low_time_warned = false;
    int16_t paused_minutes = 0;
    int32_t last_tick = 0;  // the latest tick reading: a smaller one means midnight passed
};

// The inactivity count of a key wait (io/input.h).
struct IdleTimer {
    int32_t idle_start = 0;  // seconds reading (ticks / 18) when the count began
    int32_t idle_now = 0;
};

struct DoorIo {
    Machine machine;
    DoorKit kit;
    DoorLink link;
    DoorClock clock;
    IdleTimer idle;
    // The local screen emulator that mirrors what the caller sees, with the
    // status area below its window, and the PC's hardware cursor.
    LocalScreen screen;
    HardwareCursor cursor;
    KeyDecoder caller_keys = caller_key_decoder();
    CallerOutput caller_output;
    bool f1_armed = false;
    bool shell_guard = false;  // while the DOS shell sequence runs

    // Its screen and cursor are the ones the console shows from now on.
    explicit DoorIo(Machine on);
    // The console and the line let go of the screen and of the stuck-output handler.
    ~DoorIo();
    DoorIo(const DoorIo&) = delete;
    DoorIo& operator=(const DoorIo&) = delete;
};
