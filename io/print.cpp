// Printing: the caller first, then the local screen, then the time check.
#include "io/print.h"

#include <string>

#include "io/check_point.h"
#include "io/door_io.h"
#include "io/output.h"
#include "io/text.h"

void door_print(DoorIo& io, std::string_view text) {
    door_print_no_check(io, text);
    door_check_point(io);
}

void door_print_line(DoorIo& io, std::string_view text) {
    std::string line(text);
    line += io.kit.line_end;
    door_print(io, line);
}

// A count of zero or less prints nothing, which door_goto relies on when the target row is not
// below the cursor.
void door_new_lines(DoorIo& io, int count) {
    for (int i = 1; i <= count; ++i) door_print(io, io.kit.line_end);
}

void door_backspace(DoorIo& io, int count) {
    for (int i = 1; i <= count; ++i) door_print(io, io.kit.rub_out);
}

// When the colours are already in force the text is empty, but the check point still runs.
void door_set_color(DoorIo& io, int foreground, int background) {
    door_print(io, door_color_codes(io, foreground, background));
}

void door_goto(DoorIo& io, int row, int column) {
    const int emulation = io.kit.caller.emulation;
    if (emulation > 1) {
        door_print(io, std::string{'\x16', '\x08', char(row), char(column)});
    } else if (emulation == 1) {
        door_print(io, "\x1b[" + number_text(row) + ";" + number_text(column) + "H");
    } else {
        // Plain ASCII can only move down and right. From row 5, column 1 to row 8, column 10 this
        // sends three line ends and then nine spaces; the column is read after the line ends
        // because they may have moved it.
        door_new_lines(io, row - io.screen.cursor_row);
        const int spaces = column - io.screen.cursor_col;
        if (spaces > 0) door_print(io, std::string(size_t(spaces), ' '));
    }
}

void door_clear_screen(DoorIo& io) {
    // The colour reset comes before the erase, so that a screen which clears in the colours in
    // force does not keep the old background.
    if (io.kit.caller.emulation == 1)
        door_print(io, "\x1b[0m\x1b[2J");
    else
        door_print(io, io.kit.form_feed);
    door_check_point(io);
    door_redraw_status(io);
}
