// The time-slice release on Linux: a sleep in poll() until input, a signal
// or the deadline.
#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/multitasker.h"
#include "platform/posix/posix.h"

void yield_time_slice(Machine& machine, int32_t due_tick) {
    MachineParts& m = parts_of(machine);
    // Input that waits only cuts the wait short while the door is taking it:
    // a loop that leaves it waiting still sleeps to its deadline.
    uint64_t taken = m.line.bytes_taken + m.console.keys_taken;
    bool progress = taken != m.taken_at_yield;
    m.taken_at_yield = taken;
    if (progress && (line_has_buffered_input(m.line) || console_keys_queued(m.console))) return;
    wait_for_events(m, ms_to_tick(m.clock, due_tick));
}

void yield_until_ms(Machine& machine, int64_t due_ms) {
    const int64_t left = due_ms - monotonic_ms();
    if (left > 0) wait_for_events(parts_of(machine), int(std::min<int64_t>(left, 86400000)));
}
