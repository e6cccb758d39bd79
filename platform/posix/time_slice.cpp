// The time-slice release on Linux: a sleep in poll() until input, a signal
// or the deadline.
#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/multitasker.h"
#include "platform/posix/posix.h"

void yield_time_slice(int32_t due_tick) {
    // Input that waits only cuts the wait short while the door is taking it:
    // a loop that leaves it waiting still sleeps to its deadline.
    static uint64_t taken_before = ~uint64_t(0);
    uint64_t taken = line_bytes_read() + console_keys_read();
    bool progress = taken != taken_before;
    taken_before = taken;
    if (progress && (line_has_buffered_input() || console_keys_queued())) return;
    wait_for_events(ms_to_tick(due_tick));
}

void yield_until_ms(int64_t due_ms) {
    const int64_t left = due_ms - monotonic_ms();
    if (left > 0) wait_for_events(int(std::min<int64_t>(left, 86400000)));
}
