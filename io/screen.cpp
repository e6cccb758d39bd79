// The emulator's state, the byte dispatcher, ordinary bytes and the cell and
// window operations on video memory.
#include <algorithm>
#include <array>
#include <cstddef>

#include "io/screen.h"
#include "platform/video.h"

// The one emulator state that all the screen functions work on. Its window edges are zero until
// screen_reset runs, and video_segment, window_last_row and avatar_on must be set from outside, as
// the reset leaves them alone.
LocalScreen local_screen;

namespace {

// PRINT must stay first, with the value 0, because the table below relies on its zeroed entries
// meaning PRINT.
enum Ordinary : uint8_t {
    PRINT, AVATAR_START, REPEAT_START, FORM_FEED, ESCAPE_START, CARRIAGE_RETURN, LINE_FEED,
    BACKSPACE, TAB
};

constexpr std::array<uint8_t, 256> ORDINARY = [] {
    std::array<uint8_t, 256> t{};  // PRINT everywhere else, 00h, 07h and 80h-FFh included
    t[0x16] = AVATAR_START;
    t[0x19] = REPEAT_START;
    t[0x0C] = FORM_FEED;
    t[0x1B] = ESCAPE_START;
    t[0x0D] = CARRIAGE_RETURN;
    t[0x0A] = LINE_FEED;
    t[0x08] = BACKSPACE;
    t[0x09] = TAB;
    return t;
}();

// ANSI numbers red 1 and blue 4 where the PC attribute has them the other way round, so 1 and 4
// change places, and so do 3 and 6.
constexpr int16_t ANSI_TO_PC_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Valid only while cell_offset matches the cursor; code that moves the cursor directly must call
// screen_locate_cell before using this.
uint8_t* cursor_cell() { return video_memory + local_screen.cell_offset; }

// The column stays as it is. On the window's bottom row the text scrolls instead and the cursor
// row is held there.
void line_feed() {
    LocalScreen& s = local_screen;
    if (++s.cursor_row > s.window_bottom) {
        s.cursor_row = s.window_bottom;
        screen_scroll_up();
    }
    screen_locate_cell();
}

// Opens an AVATAR command by moving to SEQUENCE with avatar_need not zero, which is how later
// bytes find screen_avatar_byte. With AVATAR off only the introducing byte is lost, and the bytes
// after it are treated as ordinary text.
void begin_avatar(int16_t need, uint16_t command) {
    LocalScreen& s = local_screen;
    if (s.avatar_on != 1) return;  // dropped
    s.avatar_need = need;
    s.avatar_command = command;
    s.collected.clear();
    s.parse_state = ParseState::SEQUENCE;
}

}  // namespace

void screen_put_byte(uint8_t b) {
    LocalScreen& s = local_screen;
    switch (s.parse_state) {
    case ParseState::NORMAL: screen_ordinary_byte(b); break;
    case ParseState::ESCAPE:
        if (b == '[') {
            s.parse_state = ParseState::SEQUENCE;
            s.number = 0;
            s.param_count = 0;
            s.digit_seen = false;
            // Parameters left out read as 1, so ESC [ H goes to the window's top left corner.
            for (int16_t& p : s.params) p = 1;
        } else {
            s.parse_state = ParseState::NORMAL;  // the ESC is dropped
            screen_ordinary_byte(b);
        }
        break;
    case ParseState::SEQUENCE:
        // Three parsers share this state, and the order of the tests picks one: music first, then
        // an open AVATAR command, and otherwise an ANSI sequence.
        if (s.music_state > 0) screen_music_byte(b);
        else if (s.avatar_need != 0) screen_avatar_byte(b);
        else screen_sequence_byte(b);
        break;
    }
}

void screen_ordinary_byte(uint8_t b) {
    LocalScreen& s = local_screen;
    switch (ORDINARY[b]) {
    case PRINT: screen_write_char(b); break;
    case AVATAR_START: begin_avatar(-1, 0); break;
    case REPEAT_START: begin_avatar(2, AVATAR_REPEAT_CHAR); break;
    case FORM_FEED:
        // Set before the clear, because the clear fills the window with the current attribute.
        s.attribute = 3;
        screen_clear_window();
        break;
    case ESCAPE_START:
        s.parse_state = ParseState::ESCAPE;
        // Left nonzero, this would send the bytes of the ANSI sequence to the AVATAR parser.
        s.avatar_need = 0;
        break;
    case CARRIAGE_RETURN:
        s.cursor_col = s.window_left;
        screen_locate_cell();
        break;
    case LINE_FEED: line_feed(); break;
    case BACKSPACE:
        // Erases as it steps back, and does nothing at the window's left edge, so it never climbs
        // to the row above.
        if (s.cursor_col > s.window_left) {
            --s.cursor_col;
            screen_locate_cell();
            cursor_cell()[0] = ' ';
            cursor_cell()[1] = uint8_t(s.attribute);
        }
        break;
    case TAB:
        // The stops are columns 8, 16, 24 and so on, counted from the screen's edge and not the
        // window's: column 1 goes to 8, and 8 to 16. Past the last stop the cursor rests on the
        // window's right edge, without wrapping.
        s.cursor_col = int16_t(std::min(s.cursor_col / 8 * 8 + 8, int(s.window_right)));
        screen_locate_cell();
        break;
    }
}

void screen_write_char(uint8_t c) {
    LocalScreen& s = local_screen;
    if (s.insert_mode) {
        // shift the rest of the row right by one; the last cell falls off
        uint8_t* cell = cursor_cell();
        // Works from the right edge back to the cursor, so each cell is copied before it is
        // overwritten. With the cursor at column 78 and the edge at 80, 79 moves to 80 and then 78
        // to 79.
        for (uint8_t* p = cell + 2 * (s.window_right - s.cursor_col); p > cell; p -= 2) {
            p[0] = p[-2];
            p[1] = p[-1];
        }
    }
    screen_store_advance(c);
}

void screen_store_advance(uint8_t c) {
    uint8_t* cell = cursor_cell();
    cell[0] = c;
    cell[1] = uint8_t(local_screen.attribute);
    screen_advance_wrap();
}

// Adding 2 to the offset is enough within a row; after a wrap line_feed works it out afresh. The
// wrap comes at once when the last column is written, not when the next character arrives, so
// filling the bottom row scrolls the window.
void screen_advance_wrap() {
    LocalScreen& s = local_screen;
    s.cell_offset = uint16_t(s.cell_offset + 2);
    if (++s.cursor_col > s.window_right) {
        s.cursor_col = s.window_left;
        line_feed();
    }
}

// Writes through a local pointer, so the cursor and cell_offset stay where they were.
void screen_blank_to_right() {
    const LocalScreen& s = local_screen;
    uint8_t* cell = cursor_cell();
    for (int k = s.cursor_col; k <= s.window_right; ++k, cell += 2) {
        cell[0] = ' ';
        cell[1] = uint8_t(s.attribute);
    }
}

void door_print_local(std::string_view text) {
    LocalScreen& s = local_screen;
    set_screen_segment(s.video_segment);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    while (p < end) {
        // Insert mode must take the slow path, since there every character shifts the rest of the
        // row. So must bytes inside a sequence, which are not text.
        if (s.parse_state == ParseState::NORMAL && !s.insert_mode && ORDINARY[*p] == PRINT) {
            // A run of plain characters: store it up to the window's edge in one go.
            const uint8_t attr = uint8_t(s.attribute);
            uint8_t* cell = cursor_cell();
            // Never past the window's edge: at column 75 with the edge at 80, at most 6 characters
            // go in one run.
            const uint8_t* stop = p + std::min<std::ptrdiff_t>(end - p, s.window_right - s.cursor_col + 1);
            const uint8_t* q = p;
            while (q < stop && ORDINARY[*q] == PRINT) {
                cell[0] = *q++;
                cell[1] = attr;
                cell += 2;
            }
            const int n = int(q - p);
            p = q;
            // Moves to the last cell written, not past it, so that the wrap rule stays in
            // screen_advance_wrap alone. Six characters from column 75 give column 80, and the
            // step below then wraps. The run holds at least one character, because the test above
            // has already seen it.
            s.cursor_col = int16_t(s.cursor_col + n - 1);
            s.cell_offset = uint16_t(s.cell_offset + 2 * (n - 1));
            screen_advance_wrap();  // the last one steps and wraps as one character would
            continue;
        }
        screen_put_byte(*p++);
    }
    screen_place_cursor(s.cursor_row - 1, s.cursor_col - 1);
}

// Sets the state without clearing the screen. window_last_row must be valid before the call, since
// it becomes the bottom of the window.
void screen_reset() {
    LocalScreen& s = local_screen;
    s.attribute = 7;
    s.parse_state = ParseState::NORMAL;
    s.music_state = 0;
    s.avatar_need = 0;
    s.avatar_command = 0;
    s.collected.clear();
    s.pattern.clear();
    s.insert_mode = false;
    for (int i = 0; i < 8; ++i) s.color_map[i] = ANSI_TO_PC_COLOR[i];
    screen_set_window(1, 1, SCREEN_COLS, s.window_last_row);
}

// Starts from the full screen and narrows it only if the whole rectangle is valid, so a bad one
// gives the full screen and not the previous window. The cursor and the saved position both go to
// the new top left corner, which drops an earlier save.
void screen_set_window(int left, int top, int right, int bottom) {
    LocalScreen& s = local_screen;
    s.window_left = 1;
    s.window_top = 1;
    s.window_right = SCREEN_COLS;
    s.window_bottom = SCREEN_ROWS;
    s.row_bytes = ROW_BYTES;
    // left and top below 1 would put the cursor off the screen
    if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= SCREEN_COLS &&
        bottom <= SCREEN_ROWS) {
        s.window_left = int16_t(left);
        s.window_top = int16_t(top);
        s.window_right = int16_t(right);
        s.window_bottom = int16_t(bottom);
    }
    set_screen_segment(s.video_segment);
    s.cursor_col = s.saved_col = s.window_left;
    s.cursor_row = s.saved_row = s.window_top;
    screen_locate_cell();
}

void screen_clear_window() {
    LocalScreen& s = local_screen;
    // A scroll by 0 lines blanks the rectangle, as the BIOS call does.
    video_scroll_up(0, uint8_t(s.attribute), s.window_top - 1, s.window_left - 1, s.window_bottom - 1,
                    s.window_right - 1);
    s.cursor_col = s.window_left;
    s.cursor_row = s.window_top;
    screen_locate_cell();
}

void screen_scroll_up() {
    const LocalScreen& s = local_screen;
    video_scroll_up(1, uint8_t(s.attribute), s.window_top - 1, s.window_left - 1, s.window_bottom - 1,
                    s.window_right - 1);
}

void screen_scroll_area(int direction, int top, int left, int bottom, int right, int lines,
                        uint8_t attribute) {
    // Zero becomes the row count of the door's window, enough to scroll out any rectangle that
    // lies within it.
    if (lines == 0) lines = local_screen.window_last_row;
    if (direction == 1) video_scroll_down(lines, attribute, top - 1, left - 1, bottom - 1, right - 1);
    else video_scroll_up(lines, attribute, top - 1, left - 1, bottom - 1, right - 1);
}

// Needs left <= right and top <= bottom, which screen_set_window guarantees.
void screen_clip_to_window(int16_t& column, int16_t& row) {
    const LocalScreen& s = local_screen;
    column = std::clamp(column, s.window_left, s.window_right);
    row = std::clamp(row, s.window_top, s.window_bottom);
}

// Must follow every direct change of the cursor. Each cell takes two bytes, character then
// attribute: with 160 bytes to a row, row 2, column 3 is at 160 + 4 = 164.
void screen_locate_cell() {
    LocalScreen& s = local_screen;
    s.cell_offset = uint16_t((s.cursor_row - 1) * s.row_bytes + (s.cursor_col - 1) * 2);
}

void screen_place_cursor(int row, int column) { video_set_cursor(row, column); }
