// The caller's time allowance on the BIOS clock and the status area.
#include "io/timekeeping.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "io/door_io.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/video_cells.h"

static uint8_t status_attr(const DoorIo& io) { return uint8_t(io.kit.settings.status_attr); }

static int32_t elapsed_ticks(const DoorIo& io) {
    return io.clock.day_wrap_ticks + tick_count(io.machine.clock) - io.clock.start_tick;
}

// A number with its sign place: a blank for zero and up.
static std::string signed_text(long v) { return (v < 0 ? "" : " ") + std::to_string(v); }

void door_start_clock(DoorIo& io) {
    io.clock.start_tick = tick_count(io.machine.clock);
    io.clock.last_tick = io.clock.start_tick;
    io.clock.limit_ticks = int32_t(uint32_t(io.kit.caller.minutes) * uint32_t(TICKS_PER_MINUTE)) - 18;
}

int32_t door_read_clock(DoorIo& io) {
    // Midnight is a tick count that went back. (A negative elapsed count is
    // not: the sysop's Alt-= early in a call makes one, and must not add a day.)
    const int32_t now = tick_count(io.machine.clock);
    if (now < io.clock.last_tick) io.clock.day_wrap_ticks += DAY_TICKS;
    io.clock.last_tick = now;
    return io.clock.day_wrap_ticks + now - io.clock.start_tick;
}

static int32_t seconds_left_at(const DoorIo& io, int32_t elapsed) {
    // the product is a 32-bit integer, the quotient rounds halves to even
    const int32_t tenths = int32_t(uint32_t(io.clock.limit_ticks - elapsed) * 10u);
    return int32_t(std::nearbyint(double(tenths) / 182.0));
}

static bool minutes_shown(const DoorIo& io) { return io.kit.settings.status_line_on && io.kit.settings.clock_running; }

static TimeDue time_due(const DoorIo& io, int32_t seconds_left) {
    const DoorSettings& o = io.kit.settings;
    TimeDue due;
    due.time_up = seconds_left < -1;
    due.low_time = o.low_time_secs > seconds_left && !io.clock.low_time_warned && o.low_time_secs > 0;
    return due;
}

TimeDue door_show_time(DoorIo& io, int32_t elapsed) {
    const DoorSettings& o = io.kit.settings;
    const int32_t seconds_left = seconds_left_at(io, elapsed);
    if (o.status_line_on) {
        std::string text = minutes_shown(io) ? signed_text(seconds_left / 60 + 1) + io.kit.messages.minutes_unit
                                             : io.kit.messages.paused;
        write_screen_text(io.screen.cells, text, 25, 72, status_attr(io));
    }
    serial_time_left(io.machine.line, seconds_left);
    return time_due(io, seconds_left);
}

// What door_show_time shows and finds due, at an elapsed count.
struct ShownTime {
    int32_t minutes;
    TimeDue due;
    bool operator==(const ShownTime&) const = default;
};

static ShownTime shown_time(const DoorIo& io, int32_t elapsed) {
    const int32_t seconds_left = seconds_left_at(io, elapsed);
    return ShownTime{minutes_shown(io) ? seconds_left / 60 : 0, time_due(io, seconds_left)};
}

int32_t door_clock_ticks_to_change(const DoorIo& io, int32_t elapsed) {
    // The seconds left only fall as the count grows, and each part of what is
    // shown follows them one way, so the first tick that shows something new
    // is found by halving. Past the limit and its grace the call has ended.
    const ShownTime now = shown_time(io, elapsed);
    int32_t low = 0, high = std::max(io.clock.limit_ticks + 64 - elapsed, 1);
    if (shown_time(io, elapsed + high) == now) return high;
    while (high - low > 1) {
        const int32_t mid = low + (high - low) / 2;
        if (shown_time(io, elapsed + mid) == now)
            low = mid;
        else
            high = mid;
    }
    return high;
}

void door_draw_status_area(DoorIo& io) {
    door_clear_status_area(io);
    write_screen_text(io.screen.cells, io.kit.caller.name, 25, 2, status_attr(io));
    write_screen_text(io.screen.cells, io.link.local_mode ? io.kit.messages.local_mode : io.kit.caller.connect_speed,
                      25, io.kit.settings.status_info_col, status_attr(io));
    if (io.kit.settings.window_last_row < 24)
        write_screen_text(io.screen.cells, io.kit.messages.banner, 24, 1, status_attr(io));
}

void door_clear_status_area(DoorIo& io) {
    if (!io.kit.settings.status_line_on) return;
    for (int row = io.kit.settings.window_last_row + 1; row <= 25; ++row)
        write_screen_text(io.screen.cells, std::string(80, ' '), row, 1, status_attr(io));
}

void door_status_notice(DoorIo& io, std::string_view text) {
    write_screen_text(io.screen.cells, std::string(80, ' '), 25, 1, status_attr(io));
    write_screen_text(io.screen.cells, text, 25, (80 - int(text.size())) / 2, status_attr(io));
}

// Whole minutes left from the limit in force, so that time given back after
// one chat is not lost at the next; for a fresh allowance this is the
// allowance less the whole minutes elapsed.
int16_t door_clock_minutes_left(DoorIo& io) {
    // the sysop's Alt-= can lift the largest allowance past 16 bits: it stays the largest, not a wrapped one
    const int32_t m = (io.clock.limit_ticks + 18) / TICKS_PER_MINUTE - elapsed_ticks(io) / TICKS_PER_MINUTE;
    return int16_t(std::clamp<int32_t>(m, INT16_MIN, INT16_MAX));
}

void door_clock_set_minutes_left(DoorIo& io, int16_t minutes) {
    io.clock.limit_ticks = elapsed_ticks(io) + int32_t(minutes) * TICKS_PER_MINUTE - 18;
}
