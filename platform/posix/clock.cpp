// The BIOS clock on Linux: the time of day at start plus the monotonic clock
// since, so a clock step never moves the door's tick count. And the waits:
// every one of them sleeps in poll() until input, a signal or its deadline.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/multitasker.h"
#include "platform/posix/posix.h"

namespace {

constexpr double TICKS_PER_SECOND = 18.2065;

struct ClockBase {
    bool set = false;
    double midnight_seconds = 0;  // seconds since local midnight at the base
    timespec mono{};
};
ClockBase clock_base;

double mono_seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

void set_base() {
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &clock_base.mono);
    time_t now = real.tv_sec;
    tm local{};
    localtime_r(&now, &local);
    clock_base.midnight_seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + double(real.tv_nsec) / 1e9;
    clock_base.set = true;
}

// Ticks since the base's midnight, not wrapped.
double ticks_now() {
    if (!clock_base.set) set_base();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    double elapsed = mono_seconds(t) - mono_seconds(clock_base.mono);
    return (clock_base.midnight_seconds + elapsed) * TICKS_PER_SECOND;
}

}  // namespace

int64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int32_t tick_count() { return int32_t(int64_t(std::floor(ticks_now())) % BIOS_DAY_TICKS); }

double seconds_since_midnight() { return tick_count() / TICKS_PER_SECOND; }

// To the tick's own boundary on the monotonic clock.
int ms_to_tick(int32_t due_tick) {
    const double t = ticks_now();
    const int64_t whole = int64_t(std::floor(t));
    const int32_t ahead = ticks_between(int32_t(whole % BIOS_DAY_TICKS), due_tick);
    if (ahead <= 0) return 0;
    const double ms = std::ceil((double(whole + ahead) - t) / TICKS_PER_SECOND * 1000.0);
    return ms > 86400000.0 ? 86400000 : int(ms);
}

void wait_ticks(int n) {
    n = std::abs(n);
    if (n == 0) return;
    int64_t target = int64_t(std::floor(ticks_now())) + n;
    // an end request cuts the pause short: the door ends at its next check point
    while (!end_requested()) {
        double t = ticks_now();
        if (int64_t(std::floor(t)) >= target) return;
        double left_ms = (double(target) - t) / TICKS_PER_SECOND * 1000.0;
        int ms = int(std::ceil(left_ms));
        wait_for_events(ms < 1 ? 1 : ms, true);
    }
}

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

int64_t calendar_now() { return int64_t(time(nullptr)); }

int64_t calendar_local_midnight(int days_back) {
    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= days_back;  // mktime carries it into the month and year
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return int64_t(mktime(&local));
}
