// The local screen emulator on plain text and ANSI control sequences.
#include <gtest/gtest.h>

#include "io/door_io.h"
#include "io/output.h"
#include "tests/harness.h"
#include "tests/screen_golden.h"

namespace {

// One scenario on a fresh screen. An empty rows list checks no row, while an entry of "" demands
// that the row was left untouched.
struct Golden {
    const char* name;
    std::vector<std::string> texts;  // printed one after another
    std::vector<std::string> rows;   // expected starts of rows 1.., the rest untouched
    int row, col, attribute;         // cursor and current attribute afterwards
};

// Runs tables of scenarios against the emulator. The screen is renewed for each one, so no
// attribute or half-read sequence leaks into the next.
struct ScreenAnsi : GoldenScreen {
    void run_goldens(const std::vector<Golden>& cases) {
        for (const Golden& g : cases) {
            SCOPED_TRACE(g.name);
            fresh_screen();
            // Fed separately, so a sequence cut between two texts has to be remembered by the
            // emulator.
            for (const std::string& t : g.texts) feed(t);
            for (size_t r = 0; r < g.rows.size(); ++r) EXPECT_EQ(row_text(int(r) + 1), untouched_after(g.rows[r]));
            EXPECT_EQ(emu.cursor_row, g.row);
            EXPECT_EQ(emu.cursor_col, g.col);
            EXPECT_EQ(emu.attribute, g.attribute);
            // A row takes 160 bytes, a character and an attribute for each of 80 cells: row 5,
            // column 10 is 4 * 160 + 9 * 2 = 658.
            EXPECT_EQ(emu.cell_offset, (g.row - 1) * 160 + (g.col - 1) * 2);
        }
    }

    // A 4 x 3 window at columns 3-6, rows 2-4 shows the edges that the full
    // window hides.
    void small_window() {
        fresh_screen();
        // The order is left, top, right, bottom. Setting a window also moves the cursor to its
        // top-left, here row 2, column 3.
        screen_set_window(emu, 3, 2, 6, 4);
    }
};

TEST_F(ScreenAnsi, CursorMovesStayInsideTheWindow) {
    // Tab stops are the multiples of 8, clipped to the right edge: 1 goes to 8, 8 to 16 and 79 to
    // 80. In "[;5H" the empty parameter takes no place, so the 5 becomes the row and the column
    // defaults to 1.
    run_goldens({
        {"position", {"\x1b[5;10H"}, {}, 5, 10, 0x07},
        {"position clipped", {"\x1b[30;90H"}, {}, 23, 80, 0x07},
        {"home", {"\x1b[5;5H\x1b[H"}, {}, 1, 1, 0x07},
        {"empty first parameter stores nothing", {"\x1b[;5H"}, {}, 5, 1, 0x07},
        {"zeros read as one", {"\x1b[0;0f"}, {}, 1, 1, 0x07},
        {"up stops at the top", {"\x1b[3H\x1b[10A"}, {}, 1, 1, 0x07},
        {"down stops at the bottom and never scrolls", {"X\x1b[23H\x1b[B"}, {"X"}, 23, 1, 0x07},
        {"forward", {"\x1b[5;5H\x1b[3C"}, {}, 5, 8, 0x07},
        {"forward clipped", {"\x1b[200C"}, {}, 1, 80, 0x07},
        {"back clipped", {"\x1b[5;5H\x1b[9D"}, {}, 5, 1, 0x07},
        {"count 0 moves one", {"\x1b[5;5H\x1b[0A"}, {}, 4, 5, 0x07},
        {"save and restore", {"\x1b[5;7H\x1b[s\x1b[H\x1b[u"}, {}, 5, 7, 0x07},
        {"restore before any save: window top-left", {"\x1b[5;7H\x1b[u"}, {}, 1, 1, 0x07},
        {"tab from 1", {"\t"}, {""}, 1, 8, 0x07},
        {"tab from 8", {"\x1b[1;8H\t"}, {""}, 1, 16, 0x07},
        {"tab from 79", {"\x1b[1;79H\t"}, {""}, 1, 80, 0x07},
        {"tab from 80", {"\x1b[1;80H\t"}, {""}, 1, 80, 0x07},
        {"CR", {"abc\r"}, {"abc"}, 1, 1, 0x07},
        {"LF keeps the column", {"ab\n"}, {"ab", ""}, 2, 3, 0x07},
        {"BS at the left edge", {"\b"}, {""}, 1, 1, 0x07},
        {"BS erases what it backs over", {"abcd\b"}, {"abc "}, 1, 4, 0x07},
    });
}

TEST_F(ScreenAnsi, WhatEndsASequenceIsShown) {
    // In the long number the digits 1 to 4 are swallowed and printing begins at the 5, which
    // leaves "56m" and the cursor in column 4. Music runs from ESC [ M F to the 0x0E byte, and
    // none of it is drawn.
    run_goldens({
        {"ESC x", {"\x1bx"}, {"x"}, 1, 2, 0x07},
        {"ESC ESC [ 1 m", {"\x1b\x1b[1m"}, {""}, 1, 1, 0x0F},
        {"a digit past 198 ends it", {"\x1b[123456m"}, {"56m"}, 1, 4, 0x07},
        {"private byte", {"\x1b[?7h"}, {"?7h"}, 1, 4, 0x07},
        {"intermediate byte", {"\x1b[1 q"}, {" q"}, 1, 3, 0x07},
        {"unlisted final", {"\x1b[5z"}, {"z"}, 1, 2, 0x07},
        {"report request answers nothing", {"\x1b[6n"}, {""}, 1, 1, 0x07},
        {"BEL is a glyph", {"\a"}, {"\a"}, 1, 2, 0x07},
        {"^V ends a sequence and opens its command", {"\x1b[1\x16\x01\x1f"}, {""}, 1, 1, 0x1F},
        {"music is swallowed", {"\x1b[MF T120 L4 CDE\x0eok"}, {"ok"}, 1, 3, 0x07},
        {"M without F ends and shows", {"\x1b[Mx"}, {"x"}, 1, 2, 0x07},
        {"ESC ends music and starts a sequence", {"\x1b[MFabc\x1b[1mX"}, {"X"}, 1, 2, 0x0F},
    });
}

TEST_F(ScreenAnsi, SequencesSplitAcrossTextsContinue) {
    // The pattern command carries a length, the pattern and a count: 2, "ab", 3 draws "ababab".
    // The length goes through bytes() because "\x02ab" in one literal would be read as a single
    // hex escape.
    run_goldens({
        {"ESC [ 1 | 3m", {"\x1b[1", "3m"}, {""}, 1, 1, 0x07},
        {"ESC | [1mA", {"\x1b", "[1mA"}, {"A"}, 1, 2, 0x0F},
        {"music split", {"\x1b[MF ab", "c\x0e", "z"}, {"z"}, 1, 2, 0x07},
        {"^V | ^A 1F", {"\x16", bytes({1, 0x1F})}, {""}, 1, 1, 0x1F},
        {"pattern | count", {bytes({0x16, 0x19, 2}) + "ab", bytes({3})}, {"ababab"}, 1, 7, 0x07},
    });
}

TEST_F(ScreenAnsi, EveryOtherByteIsACharacter) {
    // all bytes but the eight control bytes, in runs long and short, wrapping
    std::string glyphs;
    // 248 bytes remain, NUL among them.
    for (int b = 0; b < 256; ++b)
        if (std::string_view("\x08\x09\x0a\x0c\x0d\x16\x19\x1b", 8).find(char(b)) == std::string_view::npos)
            glyphs += char(b);
    fresh_screen();
    feed("\x1b[1;7H");
    feed(glyphs);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Counted from 0 across the screen; the text starts at column 7, which is cell 6. Cell 79
        // is row 1, column 80, and cell 80 is row 2, column 1.
        const int cell = 6 + int(i);
        ASSERT_EQ(cell_char(cell / 80 + 1, cell % 80 + 1), uint8_t(glyphs[i])) << i;
        ASSERT_EQ(cell_attr(cell / 80 + 1, cell % 80 + 1), 0x07) << i;
    }
    // 6 + 248 = 254, so the cursor ends on row 4, column 15.
    const int next = 6 + int(glyphs.size());
    EXPECT_EQ(emu.cursor_row, next / 80 + 1);
    EXPECT_EQ(emu.cursor_col, next % 80 + 1);
}

TEST_F(ScreenAnsi, GraphicRendition) {
    struct Case {
        const char* input;
        int attribute;
    };
    // Reverse swaps the three color bits and leaves bright in the foreground: 0x1E is bright 6 on
    // 1 and becomes bright 1 on 6, 0x69. A second reverse swaps them back. Had the empty parameter
    // in "1;;31" counted as 0, it would have reset bright and given 0x04 instead of 0x0C.
    const Case cases[] = {
        {"\x1b[1;33;44m", 0x1E},
        {"\x1b[1;33;44m\x1b[0m", 0x07},
        {"\x1b[1;33;44m\x1b[m", 0x07},
        {"\x1b[1;33;44m\x1b[7m", 0x69},  // the bright bit stays where it was
        {"\x1b[1;33;44m\x1b[7m\x1b[7m", 0x1E},
        {"\x1b[1;7m", 0x78},
        {"\x1b[35m", 0x05},
        {"\x1b[34m", 0x01},
        {"\x1b[5m", 0x87},
        {"\x1b[42m", 0x27},
        {"\x1b[1;;31m", 0x0C},                  // the empty parameter stores nothing
        {"\x1b[0;0;0;0;0;0;0;0;0;0;1m", 0x07},  // the eleventh is dropped
        {"\x1b[4;8;99;22m", 0x07},
        {"\x1b[1;31m\x0c", 0x03},  // form feed
    };
    for (const Case& c : cases) {
        // Skips the leading ESC to keep it out of the trace.
        SCOPED_TRACE(c.input + 1);
        fresh_screen();
        feed(c.input);
        EXPECT_EQ(emu.attribute, c.attribute);
    }
    fresh_screen();
    feed("A\x1b[1;33;44mB\x1b[0mC");
    EXPECT_EQ(row_attrs(1, 1, 3), "071E07");
}

TEST_F(ScreenAnsi, ClearsBlankTheWindowOnly) {
    for (const char* clear : {"\x1b[2J", "\x1b[J", "\x1b[0J", "\x0c"}) {
        SCOPED_TRACE(clear + 1);
        fresh_screen();
        feed("\x1b[44m\x1b[10;10Hxyz");
        feed(clear);
        // The ANSI clears fill with the attribute in force, 7 on blue, while a form feed switches
        // to 0x03.
        const int attr = clear[0] == 0x0c ? 0x03 : 0x17;
        for (int r = 1; r <= 23; ++r) {
            EXPECT_EQ(row_text(r), spaces(80));
            EXPECT_EQ(cell_attr(r, 80), attr);
        }
        EXPECT_EQ(row_text(24), untouched_after(""));
        EXPECT_EQ(row_text(25), untouched_after(""));
        EXPECT_EQ(emu.cursor_row, 1);
        EXPECT_EQ(emu.cursor_col, 1);
    }
    fresh_screen();
    // The line clear starts at the cursor even with parameter 2, so "ab" stays in its old color,
    // columns 3 to 80 turn blank on red and the cursor doesn't move.
    feed("abcdef\x1b[1;3H\x1b[41m\x1b[2K");
    EXPECT_EQ(row_text(1), "ab" + spaces(78));
    EXPECT_EQ(row_attrs(1, 2, 3), "0747");
    EXPECT_EQ(emu.cursor_col, 3);
}

TEST_F(ScreenAnsi, WrapIsImmediateAndTheBottomRightCellScrolls) {
    fresh_screen();
    // The z fills column 80 of the window's last row, and that alone scrolls, without waiting for
    // another character. So "xyz" is found on row 22 and "top" has left row 1.
    feed("top\x1b[23;78H\x1b[44mxyz");
    EXPECT_EQ(emu.cursor_row, 23);
    EXPECT_EQ(emu.cursor_col, 1);
    EXPECT_EQ(row_text(22).substr(77), "xyz");
    EXPECT_EQ(row_text(23), spaces(80));           // the new line, blank
    EXPECT_EQ(cell_attr(23, 1), 0x17);             // in the current attribute
    EXPECT_EQ(row_text(24), untouched_after(""));  // the status area is never touched
    EXPECT_NE(row_text(1).substr(0, 3), "top");

    fresh_screen();
    feed("\x1b[23;5Hend\r\n");
    EXPECT_EQ(row_text(22), untouched_after("....end"));
    EXPECT_EQ(emu.cursor_row, 23);
    EXPECT_EQ(emu.cursor_col, 1);
}

TEST_F(ScreenAnsi, SmallWindowWrapsScrollsAndClipsAtItsOwnEdges) {
    small_window();
    // Four letters fit a row. The l fills the bottom-right cell and scrolls "abcd" out, which
    // leaves "efgh", "ijkl" and then m on the fresh row.
    feed("abcdefghijklm");
    EXPECT_EQ(row_text(1), untouched_after(""));
    EXPECT_EQ(row_text(2), untouched_after("..efgh"));
    EXPECT_EQ(row_text(3), untouched_after("..ijkl"));
    EXPECT_EQ(row_text(4), untouched_after("..m   "));
    EXPECT_EQ(row_text(5), untouched_after(""));
    EXPECT_EQ(emu.cursor_row, 4);
    EXPECT_EQ(emu.cursor_col, 4);

    small_window();
    // counted from the window's top-left; Y lands in the bottom-right cell and scrolls
    feed("\x1b[2;2HX\x1b[9;9HY");
    // X was drawn at screen row 3, column 4, and Y, clipped from 9;9, at row 4, column 6; the
    // scroll then lifted both by one row.
    EXPECT_EQ(row_text(2), untouched_after("...X"));
    EXPECT_EQ(row_text(3), untouched_after(".....Y"));
    EXPECT_EQ(row_text(4), untouched_after("..    "));

    small_window();
    // The clear blanks columns 5 and 6. CR returns to column 3, where the backspace is at the
    // window's edge and erases nothing, so the a survives.
    feed("ab\x1b[K\r\b\t");
    EXPECT_EQ(row_text(2), untouched_after("..ab  "));
    EXPECT_EQ(emu.cursor_col, 6);  // TAB stops at the window's right edge

    small_window();
    feed("ab\x1b[2J");
    EXPECT_EQ(row_text(1), untouched_after(""));
    EXPECT_EQ(row_text(2), untouched_after("..    "));
    EXPECT_EQ(emu.cursor_row, 2);
    EXPECT_EQ(emu.cursor_col, 3);
}

TEST_F(ScreenAnsi, WindowAndCursorPlacement) {
    fresh_screen(25);
    EXPECT_EQ(emu.window_bottom, 25);
    screen_set_window(emu, 0, 1, 80, 25);  // a left edge off the screen leaves the full screen
    EXPECT_EQ(emu.window_left, 1);
    // A right edge left of the left edge is refused in the same way, so the window stays 80
    // columns wide.
    screen_set_window(emu, 10, 5, 9, 20);
    EXPECT_EQ(emu.window_right, 80);
    screen_set_window(emu, 10, 5, 20, 20);
    EXPECT_EQ(emu.cursor_col, 10);
    // The saved position moves to the new window's top-left as well, so a restore before any save
    // lands inside the window.
    EXPECT_EQ(emu.saved_row, 5);

    // the door's mirror leaves the hardware cursor where the emulator's is
    Door& door = reset_door();
    door_print_local(door.io, "\x1b[7;9Hab");
    // The hardware cursor counts from 0: the emulator stands at row 7, column 11 after "ab", which
    // is 6 and 10 here.
    EXPECT_EQ(door.io.cursor.row, 6);
    EXPECT_EQ(door.io.cursor.col, 10);
}

TEST_F(ScreenAnsi, TextBeforeAnyResetStaysOnTheScreen) {
    // A newly built screen with no reset or window call must already have a usable window and its
    // cursor at the top-left.
    emu = LocalScreen{};
    feed("ab");
    EXPECT_EQ(row_text(1), untouched_after("ab"));
    EXPECT_EQ(emu.cursor_col, 3);
}

}  // namespace
