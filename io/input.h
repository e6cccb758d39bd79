// Keys from the sysop's keyboard and from the caller, the inactivity watch
// and the carrier check. The sysop's Alt-key commands are above this, in
// io/commands.h.
#pragma once
#include <cstdint>
#include <optional>

#include "io/door_key.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

struct DoorIo;

// The check point, then a key from either side if one waits (the local
// keyboard's first); no sysop commands.
std::optional<DoorKey> door_poll_key(DoorIo& io);
// The sysop's next key, taken, if one waits (no check point).
std::optional<DoorKey> door_local_key(DoorIo& io);
// The inactivity watch of every key wait: begun when the wait begins, then
// one step after each pass that found no key (the warning, once per wait,
// and the hang-up, which ends the call). warned is the wait's own flag.
void door_idle_begin(DoorIo& io, bool& warned);
void door_idle_step(DoorIo& io, bool& warned);
void door_reset_idle(DoorIo& io);
// What a wait watches besides the clock (the minutes field, the low-time
// warning, the limit) and midnight.
struct WaitFor {
    bool inactivity = false;  // the inactivity watch of a key wait...
    bool warned = false;      // ...and whether it has warned yet
    int32_t ticks = -1;       // a moment of the wait's own, this many ticks on; -1 none
};
// Ticks until the first of those falls due (at least 1): the moment the
// wait must look again, exact to the tick.
int32_t door_ticks_until_due(DoorIo& io, const WaitFor& w);
// A wait names its deadline as a tick count, which wraps daily: it looks
// again within half a day, however far off the next thing is.
constexpr int32_t LONGEST_WAIT_TICKS = BIOS_DAY_TICKS / 2 - 1;
// One idle pass of a wait: gives up the processor until input, a signal or
// the moment something falls due (while the caller's ESC may still start a
// sequence, a tick).
void door_idle_wait(DoorIo& io, const WaitFor& w);
// The carrier, judged here alone. With the carrier watch on, a lost carrier
// ends the call at the door's next look for keys (door_check_carrier, the
// sysop keys' step); whatever the watch, a line gone for LOST_LINE_GRACE_MS
// ends it at the next check point, so no wait that does not look can hold
// the node until the time limit. Each ends it the same way, by
// door_lost_carrier (io/door_exit.h).
constexpr int64_t LOST_LINE_GRACE_MS = 5000;
bool door_carrier_gone(const DoorIo& io);
void door_check_carrier(DoorIo& io);
bool door_line_gone_past_grace(const DoorIo& io);
void door_flush_input(DoorIo& io);
// The inactivity count's unit: ticks / 18, close to but not quite a second.
int32_t door_seconds_reading(const DoorIo& io);
