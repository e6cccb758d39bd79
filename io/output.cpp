// The output path: the caller first, then the local screen, then the time check.
#include "io/output.h"

#include "io/input.h"
#include "io/kit.h"
#include "io/screen.h"
#include "io/timekeeping.h"
#include "platform/serial.h"
#include "startup/caller.h"

void door_print_no_check(std::string_view text) {
    door_send_raw(text);
    door_print_local(text);
}

void door_print(std::string_view text) {
    door_print_no_check(text);
    door_check_time(0);
}

void door_print_line(std::string_view text) {
    std::string line(text);
    line += door_kit.line_end;
    door_print(line);
}

void door_new_lines(int count) {
    for (int i = 1; i <= count; ++i) door_print(door_kit.line_end);
}

void door_backspace(int count) {
    for (int i = 1; i <= count; ++i) door_print(door_kit.rub_out);
}

std::string door_color_codes(int foreground, int background) {
    const int emulation = door_kit.emulation;
    const int in_force = local_screen.attribute & 0xFF;
    if (emulation <= 0) return "";
    if (emulation > 1) {
        const int wanted = (background * 16 + foreground) & 0xFF;
        if (wanted == in_force) return "";
        return std::string{'\x16', '\x01', char(wanted)};
    }
    std::string codes;
    int background_in_force = in_force / 16;
    const int foreground_in_force = in_force % 16;
    if (foreground != foreground_in_force) {
        if (foreground_in_force < 8 && foreground > 7) {
            codes += door_kit.bold_on;
        } else if (foreground_in_force > 7 && foreground < 8) {
            codes += door_kit.attr_reset;
            background_in_force = 0;  // the reset leaves light grey on black
        }
        codes += door_kit.ansi_fg_codes[foreground & 7];
    }
    if (background != background_in_force) codes += door_kit.ansi_bg_codes[background & 7];
    return codes;
}

void door_set_color(int foreground, int background) { door_print(door_color_codes(foreground, background)); }

void door_goto(int row, int column) {
    const int emulation = door_kit.emulation;
    if (emulation > 1) {
        door_print(std::string{'\x16', '\x08', char(row), char(column)});
    } else if (emulation == 1) {
        door_print("\x1b[" + number_text(row) + ";" + number_text(column) + "H");
    } else {
        door_new_lines(row - local_screen.cursor_row);
        const int spaces = column - local_screen.cursor_col;
        if (spaces > 0) door_print(std::string(size_t(spaces), ' '));
    }
}

void door_clear_screen() {
    if (door_kit.emulation == 1)
        door_print("\x1b[0m\x1b[2J");
    else
        door_print(door_kit.form_feed);
    door_check_time(0);
    door_check_time(1);
}
