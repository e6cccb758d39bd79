// The PC clock as the door sees it: 18.2065 ticks a second since local
// midnight, wrapping to 0 at BIOS_DAY_TICKS.
#pragma once
#include <cstdint>

#include "platform/machine.h"

// A BIOS day, 1800B0h ticks: the tick count wraps here at midnight. (The
// door's own midnight correction adds 8 ticks less: DAY_TICKS, io/timekeeping.h.)
constexpr int32_t BIOS_DAY_TICKS = 1573040;
// The PC timer's rate: the tick count's steps a second.
constexpr double TICKS_PER_SECOND = 18.2065;

int32_t tick_count(const MachineClock& clock);

// Ticks from the reading now until the reading due, across midnight where
// that is the nearer way (a deadline taken just before the wrap and looked
// at just after it is still ahead).
constexpr int32_t ticks_between(int32_t now, int32_t due) {
    int32_t d = (due - now) % BIOS_DAY_TICKS;
    if (d > BIOS_DAY_TICKS / 2) d -= BIOS_DAY_TICKS;
    if (d <= -BIOS_DAY_TICKS / 2) d += BIOS_DAY_TICKS;
    return d;
}

// Waits until the tick count has changed |n| times (0 returns at once).
// Blocks; never spins.
void wait_ticks(Machine& machine, int n);

// Seconds since midnight with fractions, in steps of one tick (the DOS TIMER value).
double seconds_since_midnight(const MachineClock& clock);

// Milliseconds on a clock that never steps (for short windows and deadlines).
int64_t monotonic_ms();

// The calendar, for the sysop's tools: seconds since 1970 now, and at local
// midnight days_back days before today (0: today's).
int64_t calendar_now();
int64_t calendar_local_midnight(int days_back);
