// Opening the door: the code strings, the link, the
// clock and the status area.
#include "io/door_open.h"

#include "io/check_point.h"
#include "io/commands.h"
#include "io/door_io.h"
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

// The line's stuck-output handler: the sysop's keys of this call's kit.
static int32_t stuck_keys(void* io) { return door_stuck_keys(*static_cast<DoorIo*>(io)); }

void door_open(DoorIo& io) {
    DoorKit& kit = io.kit;
    // the screen is the one shown (the DoorIo attached it) before the line
    // and the console open
    video_clear_all(io.screen.cells, io.cursor);
    // a window over row 24 leaves no room for the status area
    if (kit.settings.window_last_row > 24) {
        kit.settings.window_last_row = 25;
        kit.settings.status_line_on = false;
    }
    fill_code_strings(kit);
    screen_init(io.screen, kit.settings.window_last_row, kit.settings.avatar_on);
    io.link.local_mode = kit.caller.port == 0;
    if (io.link.local_mode) {
        serial_open(io.machine.line, 0, LineHandshake::NONE);
    } else {
        serial_open(io.machine.line, kit.caller.port, LineHandshake::RTS_CTS);
    }
    serial_set_stuck_handler(io.machine.line, stuck_keys, &io);
    door_start_clock(io);
    door_redraw_status(io);
    door_sysop_keys(io);
    door_clear_screen(io);
}
