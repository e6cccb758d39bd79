// The caller's time allowance on the BIOS clock, the status area, and the
// check point that every output and key poll passes through.
#include "io/timekeeping.h"

#include <cmath>
#include <string>

#include "io/door_screen.h"
#include "io/input.h"
#include "io/kit.h"
#include "io/output.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "startup/door_main.h"

DoorClock door_clock;

static void (*f1_handler)() = nullptr;
static bool f1_armed = false;

void door_bind_f1(void (*handler)()) { f1_handler = handler; }

void door_arm_f1(bool on) {
    f1_armed = on;
    keyboard_trap_f1(on);
}

static uint8_t status_attr() { return uint8_t(door_option(opt::status_attr)); }

static int32_t elapsed_ticks() { return door_clock.day_wrap_ticks + tick_count() - door_clock.start_tick; }

// A number with its sign place: a blank for zero and up.
static std::string signed_text(long v) { return (v < 0 ? "" : " ") + std::to_string(v); }

void door_check_time(int mode) {
    if (f1_armed && keyboard_f1_trapped()) {
        door_arm_f1(false);
        if (f1_handler) f1_handler();
    }
    if (end_requested()) door_exit();

    // Midnight is a tick count that went back. (A negative elapsed count is
    // not: the sysop's Alt-= early in a call makes one, and must not add a day.)
    const int32_t now = tick_count();
    if (now < door_clock.last_tick) door_clock.day_wrap_ticks += DAY_TICKS;
    door_clock.last_tick = now;
    const int32_t elapsed = door_clock.day_wrap_ticks + now - door_clock.start_tick;
    if (mode == 0) {
        // the product is a 32-bit integer, the quotient rounds halves to even
        const int32_t tenths = int32_t(uint32_t(door_clock.limit_ticks - elapsed) * 10u);
        const int32_t seconds_left = int32_t(std::nearbyint(double(tenths) / 182.0));
        if (door_option(opt::status_line_on) != 0) {
            std::string text = door_option(opt::clock_running) == 1
                                   ? signed_text(seconds_left / 60 + 1) + door_kit.messages[37]
                                   : door_kit.messages[25];
            write_screen_text(door_screen.cells, text, 25, 72, status_attr());
        }
        serial_time_left(seconds_left);
        if (seconds_left < -1) door_time_exceeded();
        const int16_t low = door_option(opt::low_time_secs);
        if (low > seconds_left && door_clock.low_time_warned == 0 && low > 0) {
            door_beep();
            door_print_no_check(door_kit.line_end + door_kit.messages[29] + door_kit.line_end);
            door_clock.low_time_warned = 1;
        }
    } else if (mode == 1) {
        if (door_option(opt::status_line_on) == 0) return;
        door_clear_status_area();
        write_screen_text(door_screen.cells, door_kit.messages[30], 25, 2, status_attr());
        write_screen_text(door_screen.cells,
                          door_link.local_mode == 1 ? door_kit.messages[36] : door_kit.messages[32], 25,
                          door_option(opt::status_info_col), status_attr());
        if (door_kit.window_last_row < 24)
            write_screen_text(door_screen.cells, door_kit.messages[24], 24, 1, status_attr());
        door_check_time(0);
    }
}

void door_start_clock() {
    door_clock.start_tick = tick_count();
    door_clock.last_tick = door_clock.start_tick;
    door_clock.limit_ticks = int32_t(uint32_t(text_to_long(door_kit.messages[35])) * uint32_t(TICKS_PER_MINUTE)) - 18;
}

void door_clear_status_area() {
    if (door_option(opt::status_line_on) == 0) return;
    for (int row = door_kit.window_last_row + 1; row <= 25; ++row)
        write_screen_text(door_screen.cells, std::string(80, ' '), row, 1, status_attr());
}

void door_status_notice(std::string_view text) {
    write_screen_text(door_screen.cells, std::string(80, ' '), 25, 1, status_attr());
    write_screen_text(door_screen.cells, text, 25, (80 - int(text.size())) / 2, status_attr());
}

void door_time_exceeded() {
    write_screen_text(door_screen.cells, door_kit.messages[18], door_kit.window_last_row + 1, 70, status_attr());
    door_beep();
    door_print_no_check(door_kit.messages[19]);
    door_hang_up();
    door_exit();
}

// Whole minutes left from the limit in force, so that time given back after
// one chat is not lost at the next; for a fresh allowance this is the
// allowance less the whole minutes elapsed.
int16_t door_minutes_left() {
    door_check_time(0);
    return int16_t((door_clock.limit_ticks + 18) / TICKS_PER_MINUTE - elapsed_ticks() / TICKS_PER_MINUTE);
}

void door_set_minutes_left(int16_t minutes) {
    door_clock.limit_ticks = elapsed_ticks() + int32_t(minutes) * TICKS_PER_MINUTE - 18;
    door_check_time(0);
}

void door_pause_clock() {
    door_clock.paused_minutes = door_minutes_left();
    door_option(opt::clock_running) = 0;
}

void door_continue_clock() {
    door_set_minutes_left(door_clock.paused_minutes);
    door_option(opt::clock_running) = 1;
}

int32_t text_to_long(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    uint32_t value = 0;
    if (i < text.size() && text[i] == '&') {
        // "&H1F": the character after the & names the base; hexadecimal it is
        for (i += 2; i < text.size(); ++i) {
            char c = text[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (digit < 0) break;
            value = value * 16 + uint32_t(digit);
        }
        return int32_t(value);
    }
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 2147483648LL) v = v * 10 + (text[i] - '0');
    if (negative) v = -v;
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
