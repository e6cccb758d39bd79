// The caller's time allowance on the BIOS clock and the status area.
#include "io/timekeeping.h"

#include <cmath>
#include <string>

#include "io/door_screen.h"
#include "io/kit.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/video_cells.h"

DoorClock door_clock;

static uint8_t status_attr() { return uint8_t(door_kit.settings.status_attr); }

static int32_t elapsed_ticks() { return door_clock.day_wrap_ticks + tick_count() - door_clock.start_tick; }

// A number with its sign place: a blank for zero and up.
static std::string signed_text(long v) { return (v < 0 ? "" : " ") + std::to_string(v); }

void door_start_clock() {
    door_clock.start_tick = tick_count();
    door_clock.last_tick = door_clock.start_tick;
    door_clock.limit_ticks = int32_t(uint32_t(door_kit.caller.minutes) * uint32_t(TICKS_PER_MINUTE)) - 18;
}

int32_t door_read_clock() {
    // Midnight is a tick count that went back. (A negative elapsed count is
    // not: the sysop's Alt-= early in a call makes one, and must not add a day.)
    const int32_t now = tick_count();
    if (now < door_clock.last_tick) door_clock.day_wrap_ticks += DAY_TICKS;
    door_clock.last_tick = now;
    return door_clock.day_wrap_ticks + now - door_clock.start_tick;
}

TimeDue door_show_time(int32_t elapsed) {
    // the product is a 32-bit integer, the quotient rounds halves to even
    const int32_t tenths = int32_t(uint32_t(door_clock.limit_ticks - elapsed) * 10u);
    const int32_t seconds_left = int32_t(std::nearbyint(double(tenths) / 182.0));
    if (door_kit.settings.status_line_on != 0) {
        std::string text = door_kit.settings.clock_running == 1
                               ? signed_text(seconds_left / 60 + 1) + door_kit.messages.minutes_unit
                               : door_kit.messages.paused;
        write_screen_text(door_screen.cells, text, 25, 72, status_attr());
    }
    serial_time_left(seconds_left);
    TimeDue due;
    due.time_up = seconds_left < -1;
    const int16_t low = door_kit.settings.low_time_secs;
    due.low_time = low > seconds_left && door_clock.low_time_warned == 0 && low > 0;
    return due;
}

void door_draw_status_area() {
    door_clear_status_area();
    write_screen_text(door_screen.cells, door_kit.caller.name, 25, 2, status_attr());
    write_screen_text(door_screen.cells, door_link.local_mode == 1 ? door_kit.messages.local_mode : door_kit.caller.connect_speed,
                      25, door_kit.settings.status_info_col, status_attr());
    if (door_kit.window_last_row < 24)
        write_screen_text(door_screen.cells, door_kit.messages.banner, 24, 1, status_attr());
}

void door_clear_status_area() {
    if (door_kit.settings.status_line_on == 0) return;
    for (int row = door_kit.window_last_row + 1; row <= 25; ++row)
        write_screen_text(door_screen.cells, std::string(80, ' '), row, 1, status_attr());
}

void door_status_notice(std::string_view text) {
    write_screen_text(door_screen.cells, std::string(80, ' '), 25, 1, status_attr());
    write_screen_text(door_screen.cells, text, 25, (80 - int(text.size())) / 2, status_attr());
}

// Whole minutes left from the limit in force, so that time given back after
// one chat is not lost at the next; for a fresh allowance this is the
// allowance less the whole minutes elapsed.
int16_t door_clock_minutes_left() {
    return int16_t((door_clock.limit_ticks + 18) / TICKS_PER_MINUTE - elapsed_ticks() / TICKS_PER_MINUTE);
}

void door_clock_set_minutes_left(int16_t minutes) {
    door_clock.limit_ticks = elapsed_ticks() + int32_t(minutes) * TICKS_PER_MINUTE - 18;
}
