// The check point of every output and key poll.
#include "io/check_point.h"

#include "io/door_exit.h"
#include "io/door_io.h"
#include "io/input.h"
#include "io/output.h"
#include "io/timekeeping.h"
#include "platform/call_end.h"
#include "platform/keyboard.h"
#include "platform/sysop_log.h"
#include "platform/video_cells.h"

void door_arm_f1(DoorIo& io, bool on) {
    io.f1_armed = on;
    keyboard_trap_f1(io.machine.console, on);
}

// What every check starts with: F1, the end request and the clock's reading.
static int32_t check_start(DoorIo& io) {
    if (io.f1_armed && keyboard_f1_trapped(io.machine.console)) {
        door_arm_f1(io, false);
        throw F1Pressed{};
    }
    if (end_requested(io.machine)) door_exit(io);
    if (door_line_gone_past_grace(io)) door_lost_carrier(io);
    return door_read_clock(io);
}

// The warning goes out without a check: an ordinary print would come back here before
// low_time_warned is set, and warn again without end.
void door_check_point(DoorIo& io) {
    const int32_t elapsed = check_start(io);
    const TimeDue due = door_show_time(io, elapsed);
    if (due.time_up) door_time_exceeded(io);
    if (due.low_time) {
        door_beep(io);
        door_print_no_check(io, io.kit.line_end + io.kit.messages.low_time + io.kit.line_end);
        io.clock.low_time_warned = true;
    }
}

// F1, the end request and a lost line are acted on even when the status line is off.
void door_redraw_status(DoorIo& io) {
    check_start(io);
    if (!io.kit.settings.status_line_on) return;
    door_draw_status_area(io);
    door_check_point(io);
}

void door_time_exceeded(DoorIo& io) {
    call_ended_by(io.machine.record, CallEnd::TIME_LIMIT);
    write_screen_text(io.screen.cells, io.kit.messages.exceeded, io.kit.settings.window_last_row + 1, 70,
                      uint8_t(io.kit.settings.status_attr));
    door_beep(io);
    door_print_no_check(io, io.kit.messages.time_limit);
    door_hang_up(io);
    door_exit(io);
}

int16_t door_minutes_left(DoorIo& io) {
    door_check_point(io);
    return door_clock_minutes_left(io);
}

// The limit changes before the check, so the check judges the new minutes.
void door_set_minutes_left(DoorIo& io, int16_t minutes) {
    door_clock_set_minutes_left(io, minutes);
    door_check_point(io);
}

// The minutes are read while the clock still runs, then kept for door_continue_clock.
void door_pause_clock(DoorIo& io) {
    io.clock.paused_minutes = door_minutes_left(io);
    io.kit.settings.clock_running = false;
}

// The kept minutes become the new limit before the clock runs: 12 left before a long chat are 12
// left after it.
void door_continue_clock(DoorIo& io) {
    door_set_minutes_left(io, io.clock.paused_minutes);
    io.kit.settings.clock_running = true;
}
