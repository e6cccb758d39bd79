// Opening the door: the code strings, the video segment, the link, the
// clock and the status area.
#include "io/door_open.h"

#include "io/check_point.h"
#include "io/commands.h"
#include "io/door_screen.h"
#include "io/kit.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "platform/serial.h"
#include "platform/video.h"

static void fill_code_strings(DoorKit& kit) {
    static const char* fg[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
    static const char* bg[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
    kit.attr_reset = "\x1b[0m";
    kit.bold_on = "\x1b[1m";
    for (int i = 0; i < 8; ++i) {
        kit.ansi_fg_codes[i] = std::string("\x1b[") + fg[i] + "m";
        kit.ansi_bg_codes[i] = std::string("\x1b[") + bg[i] + "m";
    }
    kit.bell = "\x07";
    kit.line_end = "\r\n";
    kit.rub_out = "\b \b";
    kit.form_feed = "\f";
}

void door_open(int handshake) {
    door_attach_screen();
    video_clear_all(door_screen.cells, door_cursor);
    door_kit.window_last_row = door_kit.settings.window_last_row;
    if (door_kit.window_last_row > 24) {
        door_kit.window_last_row = 25;
        door_kit.settings.status_line_on = 0;
    }
    fill_code_strings(door_kit);
    door_kit.video_segment = detect_display() <= 2 ? 0xB000 : 0xB800;
    set_screen_segment(door_kit.video_segment);
    screen_init(door_screen, door_kit.window_last_row, door_kit.settings.avatar_on == 1);
    door_kit.inactivity_secs = door_kit.settings.inactivity_secs;
    door_link.port_number = door_kit.caller.port;
    door_link.local_mode = door_link.port_number == 0 ? 1 : 0;
    if (door_link.local_mode == 1) {
        serial_open(0, 8, 0, 0, 0, 0);
        door_link.comm_driver = -1;
    } else {
        serial_open(door_link.port_number, 8, 0, 0, 0, handshake);
        door_link.comm_driver = 0;
    }
    serial_set_watch_mode(1);
    serial_set_stuck_handler(door_stuck_keys);
    door_start_clock();
    door_check_time(1);
    door_sysop_keys();
    door_clear_screen();
}
