// The video BIOS services on a page of cells and its hardware cursor, for
// both backends.
#include "platform/video.h"

#include <algorithm>

void video_set_cursor(HardwareCursor& cursor, int row, int col) {
    cursor.row = std::clamp(row, 0, SCREEN_ROWS - 1);
    cursor.col = std::clamp(col, 0, SCREEN_COLS - 1);
}

void video_show_cursor(HardwareCursor& cursor, bool visible) { cursor.visible = visible; }

void video_clear_all(VideoCells& cells, HardwareCursor& cursor) {
    video_scroll_up(cells, 0, 7, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
    video_set_cursor(cursor, 0, 0);
}

void video_tty_write(VideoCells& cells, HardwareCursor& cursor, std::string_view text) {
    int row = cursor.row, col = cursor.col;
    auto line_feed = [&] {
        if (++row >= SCREEN_ROWS) {
            row = SCREEN_ROWS - 1;
            video_scroll_up(cells, 1, 7, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
        }
    };
    for (unsigned char c : text) {
        switch (c) {
        case '\r': col = 0; break;
        case '\n': line_feed(); break;
        case 7: break;  // the bell makes no sound here
        case 8:
            if (col > 0) --col;
            break;
        case '\t':
            do {
                cells.char_at(row + 1, col + 1) = ' ';
                ++col;
            } while (col % 8 != 0 && col < SCREEN_COLS);
            if (col >= SCREEN_COLS) {
                col = 0;
                line_feed();
            }
            break;
        default:
            cells.char_at(row + 1, col + 1) = c;
            // keeps the attribute already in the cell, as the DOS teletype does
            if (++col >= SCREEN_COLS) {
                col = 0;
                line_feed();
            }
        }
    }
    video_set_cursor(cursor, row, col);
}
