// The check point of every output and key poll.
#include "io/check_point.h"

#include "io/door_exit.h"
#include "io/door_screen.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/timekeeping.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video_cells.h"

static bool f1_armed = false;

void door_bind_f1(void (*handler)(void* above)) { kit_hooks.f1_handler = handler; }

void door_arm_f1(bool on) {
    f1_armed = on;
    keyboard_trap_f1(on);
}

void door_check_time(int mode) {
    if (f1_armed && keyboard_f1_trapped()) {
        door_arm_f1(false);
        if (kit_hooks.f1_handler) kit_hooks.f1_handler(kit_hooks.above);
    }
    if (end_requested()) door_exit();
    const int32_t elapsed = door_read_clock();
    if (mode == 0) {
        const TimeDue due = door_show_time(elapsed);
        if (due.time_up) door_time_exceeded();
        if (due.low_time) {
            door_beep();
            door_print_no_check(door_kit.line_end + door_kit.messages.low_time + door_kit.line_end);
            door_clock.low_time_warned = 1;
        }
    } else if (mode == 1) {
        if (door_kit.settings.status_line_on == 0) return;
        door_draw_status_area();
        door_check_time(0);
    }
}

void door_time_exceeded() {
    write_screen_text(door_screen.cells, door_kit.messages.exceeded, door_kit.window_last_row + 1, 70,
                      uint8_t(door_kit.settings.status_attr));
    door_beep();
    door_print_no_check(door_kit.messages.time_limit);
    door_hang_up();
    door_exit();
}

int16_t door_minutes_left() {
    door_check_time(0);
    return door_clock_minutes_left();
}

void door_set_minutes_left(int16_t minutes) {
    door_clock_set_minutes_left(minutes);
    door_check_time(0);
}

void door_pause_clock() {
    door_clock.paused_minutes = door_minutes_left();
    door_kit.settings.clock_running = 0;
}

void door_continue_clock() {
    door_set_minutes_left(door_clock.paused_minutes);
    door_kit.settings.clock_running = 1;
}
