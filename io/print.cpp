// Printing: the caller first, then the local screen, then the time check.
#include "io/print.h"

#include <string>

#include "io/check_point.h"
#include "io/door_screen.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/text.h"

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

void door_set_color(int foreground, int background) { door_print(door_color_codes(foreground, background)); }

void door_goto(int row, int column) {
    const int emulation = door_kit.caller.emulation;
    if (emulation > 1) {
        door_print(std::string{'\x16', '\x08', char(row), char(column)});
    } else if (emulation == 1) {
        door_print("\x1b[" + number_text(row) + ";" + number_text(column) + "H");
    } else {
        door_new_lines(row - door_screen.cursor_row);
        const int spaces = column - door_screen.cursor_col;
        if (spaces > 0) door_print(std::string(size_t(spaces), ' '));
    }
}

void door_clear_screen() {
    if (door_kit.caller.emulation == 1)
        door_print("\x1b[0m\x1b[2J");
    else
        door_print(door_kit.form_feed);
    door_check_time(0);
    door_check_time(1);
}
