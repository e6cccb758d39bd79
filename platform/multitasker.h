// The time-slice release.
#pragma once
#include <cstdint>

#include "platform/machine.h"

// Gives up the processor until the caller's line or the sysop's console has
// input, a signal comes, or the tick count reaches due_tick (as tick_count()
// counts it; BIOS_DAY_TICKS and beyond fall after midnight). This is what
// keeps every wait of the door off the CPU: it wakes only when something is due.
void yield_time_slice(Machine& machine, int32_t due_tick);

// The same, until due_ms on monotonic_ms() at the latest: for a window
// shorter than a tick, which must still wake the moment input comes.
void yield_until_ms(Machine& machine, int64_t due_ms);
