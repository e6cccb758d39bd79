// The BIOS clock on Linux: the time of day when the machine is made plus the
// monotonic clock since, so a clock step never moves the door's tick count;
// the pause of whole ticks, which sleeps in poll() like every wait; and the
// calendar.
#include <time.h>

#include <cmath>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/posix/posix.h"

namespace {

double mono_seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

// Ticks since the base's midnight, not wrapped.
double ticks_now(const MachineClock& base) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    double elapsed = mono_seconds(t) - mono_seconds(base.mono);
    return (base.midnight_seconds + elapsed) * TICKS_PER_SECOND;
}

}  // namespace

MachineClock clock_now_based() {
    MachineClock base;
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &base.mono);
    time_t now = real.tv_sec;
    tm local{};
    localtime_r(&now, &local);
    base.midnight_seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + double(real.tv_nsec) / 1e9;
    return base;
}

int64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int32_t tick_count(const MachineClock& clock) {
    return int32_t(int64_t(std::floor(ticks_now(clock))) % BIOS_DAY_TICKS);
}

double seconds_since_midnight(const MachineClock& clock) { return tick_count(clock) / TICKS_PER_SECOND; }

// To the tick's own boundary on the monotonic clock.
int ms_to_tick(const MachineClock& clock, int32_t due_tick) {
    const double t = ticks_now(clock);
    const int64_t whole = int64_t(std::floor(t));
    const int32_t ahead = ticks_between(int32_t(whole % BIOS_DAY_TICKS), due_tick);
    if (ahead <= 0) return 0;
    const double ms = std::ceil((double(whole + ahead) - t) / TICKS_PER_SECOND * 1000.0);
    return ms > 86400000.0 ? 86400000 : int(ms);
}

void wait_ticks(Machine& machine, int n) {
    n = std::abs(n);
    if (n == 0) return;
    MachineParts& m = parts_of(machine);
    int64_t target = int64_t(std::floor(ticks_now(m.clock))) + n;
    // an end request cuts the pause short: the door ends at its next check point
    while (!machine_end_requested(m)) {
        double t = ticks_now(m.clock);
        if (int64_t(std::floor(t)) >= target) return;
        double left_ms = (double(target) - t) / TICKS_PER_SECOND * 1000.0;
        int ms = int(std::ceil(left_ms));
        wait_for_events(m, ms < 1 ? 1 : ms);
    }
}

int64_t calendar_now() { return int64_t(time(nullptr)); }

int64_t calendar_local_midnight(int days_back) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    local.tm_mday -= days_back;  // mktime carries it into the month and year
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return int64_t(mktime(&local));
}
