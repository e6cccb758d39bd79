// The emulator's AVATAR layer: ^V commands, ^Y and the repeat pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/screen_golden.h"

namespace {

// Feeds byte strings to the emulator and compares the cells, cursor, attribute and parser state
// they leave. Scenarios start from fresh_screen, whose untouched cells read back as '.', so a
// stray write or blank shows up in the row text. The earlier tests pin exact results for single
// commands and small patterns. The ScreenAvatarBound tests nest or reopen repeat patterns until
// their expansion has to be cut short, and there expect_sane checks limits where exact contents
// are not predicted.
constexpr int V = 0x16, Y = 0x19;

struct ScreenAvatar : GoldenScreen {
    void expect_cursor(int row, int col) {
        EXPECT_EQ(emu.cursor_row, row);
        EXPECT_EQ(emu.cursor_col, col);
        // A row is 160 bytes and a cell two, so row 2, column 3 must give offset 160 + 4 = 164.
        // Checking it beside row and column catches a move that updates one and not the other.
        EXPECT_EQ(emu.cell_offset, (row - 1) * 160 + (col - 1) * 2);
    }

    // Rows 1-5 of a 5 x 6 block of letters in the top-left corner.
    void letters_block() {
        // The leading std::string makes each + a concatenation; a char plus a literal alone would
        // be pointer arithmetic. Rows read aBCDEF to eBCDEF, so only column 1 tells them apart.
        for (int r = 1; r <= 5; ++r) feed(std::string("\r") + "abcdef"[r - 1] + "BCDEF\r\n");
        feed("\x1b[H");
    }

    // Cursor, offset and window after any input: everything inside its bounds.
    void expect_sane() {
        const LocalScreen& s = emu;
        EXPECT_GE(s.cursor_col, s.window_left);
        EXPECT_LE(s.cursor_col, s.window_right);
        EXPECT_GE(s.cursor_row, s.window_top);
        EXPECT_LE(s.cursor_row, s.window_bottom);
        // The offset must follow from row and column even after input that was cut short or
        // clipped, since it is stored separately from them.
        EXPECT_EQ(s.cell_offset, (s.cursor_row - 1) * 160 + (s.cursor_col - 1) * 2);
        EXPECT_LE(s.collected.length, AVATAR_BYTES_MAX);
        EXPECT_LE(s.param_count, SCREEN_MAX_STORED);
    }
};
using ScreenAvatarBound = ScreenAvatar;

TEST_F(ScreenAvatar, AttributeAndCursorCommands) {
    struct Case {
        const char* name;
        std::string input;
        int row, col, attribute;
    };
    // Each input is followed by the expected row, column and attribute. Blink only adds the top
    // bit, 0x1E to 0x9E; position 30, 90 is clipped to 23, 80, the last row being 23 here.
    const Case cases[] = {
        {"^A sets all eight bits", bytes({V, 1, 0x9F}), 1, 1, 0x9F},
        {"^B sets blink", bytes({V, 1, 0x1E, V, 2}), 1, 1, 0x9E},
        {"^H goes to screen coordinates, clipped", bytes({V, 8, 30, 90}), 23, 80, 0x07},
        {"^H 0 0 clips to the top-left", bytes({V, 8, 0, 0}), 1, 1, 0x07},
        {"^C stops at the top", bytes({V, 8, 2, 5, V, 3, V, 3}), 1, 5, 0x07},
        {"^D stops at the bottom", bytes({V, 8, 23, 5, V, 4}), 23, 5, 0x07},
        {"^E stops at the left", bytes({V, 8, 5, 2, V, 5, V, 5}), 5, 1, 0x07},
        {"^F stops at the right", bytes({V, 8, 5, 79, V, 6, V, 6}), 5, 80, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        feed(c.input);
        expect_cursor(c.row, c.col);
        EXPECT_EQ(emu.attribute, c.attribute);
        // NORMAL shows that the command took exactly its own argument bytes and waits for no more.
        EXPECT_EQ(emu.parse_state, ParseState::NORMAL);
    }
    fresh_screen();
    // The window arguments are left, top, right, bottom: columns 3-6, rows 2-4. ^H takes the row
    // first, so the two orders differ.
    screen_set_window(emu, 3, 2, 6, 4);
    feed(bytes({V, 8, 1, 1}));  // ^H counts from the screen, not the window
    expect_cursor(2, 3);
    feed(bytes({V, 8, 3, 5}));
    // Counted from the window, 3, 5 would have ended at row 4 and been clipped to column 6.
    expect_cursor(3, 5);
}

TEST_F(ScreenAvatar, ArgumentsAreTakenUninterpreted) {
    fresh_screen();
    // If the ESC were interpreted, the x after it would be taken as part of a sequence and not
    // shown.
    feed(bytes({V, 1, 0x1B}) + "x");  // ESC as the attribute
    EXPECT_EQ(emu.attribute, 0x1B);
    EXPECT_EQ(row_text(1), untouched_after("x"));
    fresh_screen();
    feed(bytes({V, 8, 0x0D, 0x0A}));  // CR LF as row and column
    expect_cursor(13, 10);
}

TEST_F(ScreenAvatar, UnlistedCommandsAndAvatarOff) {
    fresh_screen();
    feed(bytes({V, 0x7F, 'a'}));
    // The ^V is dropped and the byte after it is shown as a character. The expected literal is
    // split because \x7fa would be read as one longer hex escape.
    EXPECT_EQ(row_text(1), untouched_after("\x7f"
                                           "a"));
    fresh_screen();
    feed(bytes({V, 0x1A}));  // an internal code is no command byte
    EXPECT_EQ(row_text(1), untouched_after("\x1a"));
    fresh_screen(23, 0);
    feed(bytes({V, 1, 0x1F, Y, '*', 3}));
    // With AVATAR off, ^V and ^Y themselves leave no cell, and what would have been their
    // arguments is printed as text.
    EXPECT_EQ(row_text(1), untouched_after("\x01\x1f*\x03"));
    EXPECT_EQ(emu.attribute, 0x07);
}

TEST_F(ScreenAvatar, ClearToEndAndDeleteCharacter) {
    fresh_screen();
    // The attribute is changed after the text is written, so 0x40 in column 80 can only come from
    // the clear.
    feed("abcdef" + bytes({V, 8, 1, 3, V, 1, 0x40, V, 7}));
    EXPECT_EQ(row_text(1), "ab" + spaces(78));
    EXPECT_EQ(cell_attr(1, 80), 0x40);
    expect_cursor(1, 3);

    fresh_screen();
    feed("abcdef" + bytes({V, 8, 1, 1, V, 1, 0x1F, V, 0x0E}));
    // The untouched cells move left with the text, which leaves dots up to column 79 and one blank
    // in column 80, in the current attribute.
    EXPECT_EQ(row_text(1), untouched_after("bcdef").substr(0, 79) + " ");
    EXPECT_EQ(cell_attr(1, 80), 0x1F);
    expect_cursor(1, 1);

    fresh_screen();
    screen_set_window(emu, 3, 2, 6, 4);
    feed("wxyz" + bytes({V, 8, 2, 4, V, 0x0E}));
    // The shift ends at the window's right edge: column 6 gets a blank and the untouched column 7
    // is not pulled in.
    EXPECT_EQ(row_text(2), untouched_after("..wyz "));
}

TEST_F(ScreenAvatar, InsertModePushesTheRowRight) {
    fresh_screen();
    screen_set_window(emu, 3, 2, 8, 4);
    feed("abcdef" + bytes({V, 8, 2, 4, V, 9}) + "XY");
    EXPECT_EQ(row_text(2), untouched_after("..aXYbcd"));  // e and f fall off the window's edge
    EXPECT_TRUE(emu.insert_mode);
    feed(bytes({Y, '+', 2}));  // ^Y never inserts and leaves the mode on
    EXPECT_EQ(row_text(2), untouched_after("..aXY++d"));
    EXPECT_TRUE(emu.insert_mode);
    // The cursor stands in column 8 after the two plus signs; one step left and one right bring it
    // back there, and Z replaces the d.
    feed(bytes({V, 5, V, 6}) + "Z");  // ^E switches it off
    EXPECT_FALSE(emu.insert_mode);
    EXPECT_EQ(row_text(2), untouched_after("..aXY++Z"));
}

TEST_F(ScreenAvatar, RepeatCharacter) {
    fresh_screen();
    feed(bytes({V, 8, 23, 50, Y, '*', 100}));
    // From column 50, 31 stars fill the bottom row. The wrap scrolls that row up to 22, and the
    // remaining 69 land on the new row 23.
    EXPECT_EQ(row_text(22), untouched_after(std::string(49, '.') + std::string(31, '*')));
    EXPECT_EQ(row_text(23), std::string(69, '*') + spaces(11));
    expect_cursor(23, 70);

    fresh_screen();
    feed(bytes({Y, 0x0D, 5, Y, 'x', 0}));  // not interpreted; a count of 0 writes nothing
    EXPECT_EQ(row_text(1), untouched_after(std::string(5, '\r')));
    expect_cursor(1, 6);
}

TEST_F(ScreenAvatar, AreaScroll) {
    fresh_screen();
    letters_block();
    // up one line over rows 2-4, columns 2-3
    feed(bytes({V, 0x0A, 1, 2, 2, 4, 3}));
    // Columns 2 and 3 hold the same letters in every row, so the scroll shows only in the blanks
    // it leaves in row 4.
    EXPECT_EQ(row_text(1), untouched_after("aBCDEF"));
    EXPECT_EQ(row_text(2), untouched_after("bBCDEF"));
    EXPECT_EQ(row_text(3), untouched_after("cBCDEF"));
    EXPECT_EQ(row_text(4), untouched_after("d  DEF"));
    // down two lines over rows 1-5, column 1
    feed(bytes({V, 0x0B, 2, 1, 1, 5, 1}));
    // Column 1 was a to e and becomes two blanks, then a, b, c. The empty string in front keeps
    // the chars from being added as integers.
    EXPECT_EQ(
        std::string() + char(cell_char(1, 1)) + char(cell_char(2, 1)) + char(cell_char(3, 1)) + char(cell_char(5, 1)),
        "  ac");
    // a line count of 0 blanks the rectangle
    feed(bytes({V, 0x0B, 0, 1, 5, 5, 6}));
    // The three characters are columns 5-7; the dot shows that the blanking stopped at column 6.
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(row_text(r).substr(4, 3), "  .");
    expect_cursor(1, 1);
}

TEST_F(ScreenAvatar, AreaScrollNeverLeavesTheWindow) {
    fresh_screen();
    screen_set_window(emu, 3, 2, 6, 4);
    // This fills characters and attributes alike, so a blank written anywhere differs from its
    // surroundings.
    std::memset(emu.cells.bytes, 'o', sizeof emu.cells.bytes);
    uint8_t before[VIDEO_BYTES];
    // corners the wrong way round, before and after clipping
    const std::string reversed[] = {
        bytes({V, 0x0A, 1, 4, 3, 2, 6}),  // top below bottom
        bytes({V, 0x0B, 1, 2, 6, 4, 3}),  // left right of right
        bytes({V, 0x0A, 0, 25, 80, 1, 1}),
    };
    for (const std::string& r : reversed) {
        std::memcpy(before, emu.cells.bytes, sizeof before);
        feed(r);
        EXPECT_EQ(std::memcmp(before, emu.cells.bytes, sizeof before), 0);
    }
    // the whole screen asked for: only the window is blanked
    feed(bytes({V, 0x0A, 0, 1, 1, 25, 80}));
    for (int r = 1; r <= 25; ++r) {
        for (int k = 1; k <= 80; ++k) {
            const bool inside = r >= 2 && r <= 4 && k >= 3 && k <= 6;
            EXPECT_EQ(cell_char(r, k), inside ? ' ' : 'o') << r << "," << k;
        }
    }
}

TEST_F(ScreenAvatar, ClearAndFillArea) {
    fresh_screen();
    letters_block();
    feed(bytes({V, 8, 2, 2, V, 1, 0x1E}));
    feed(bytes({V, 0x0C, 0x40, 1, 2}));  // rows 2-3, columns 2-4
    EXPECT_EQ(row_text(1), untouched_after("aBCDEF"));
    EXPECT_EQ(row_text(2), untouched_after("b   EF"));
    EXPECT_EQ(row_text(3), untouched_after("c   EF"));
    EXPECT_EQ(row_text(4), untouched_after("dBCDEF"));
    EXPECT_EQ(row_attrs(2, 2, 4), "404040");
    expect_cursor(2, 2);
    EXPECT_EQ(emu.attribute, 0x1E);

    // The fill takes plain counts, while the clear above reaches that many cells beyond the
    // cursor: 2, 3 here and 1, 2 there cover the same block.
    feed(bytes({V, 0x0D, 0x2F, '#', 2, 3}));  // two rows of three cells
    EXPECT_EQ(row_text(2), untouched_after("b###EF"));
    EXPECT_EQ(row_text(3), untouched_after("c###EF"));
    EXPECT_EQ(row_text(4), untouched_after("dBCDEF"));
    EXPECT_EQ(row_attrs(3, 2, 4), "2F2F2F");
    feed(bytes({V, 0x0D, 0x2F, '!', 0, 3}));  // a count of 0 fills nothing
    EXPECT_EQ(row_text(2), untouched_after("b###EF"));
    expect_cursor(2, 2);
    // The attribute given to a clear or fill applies to its block only; the current one stays as
    // ^A set it.
    EXPECT_EQ(emu.attribute, 0x1E);

    // both stop at the window's edges
    fresh_screen();
    screen_set_window(emu, 3, 2, 6, 4);
    feed(bytes({V, 8, 3, 5, V, 0x0C, 0x40, 200, 200}));
    EXPECT_EQ(row_text(2), untouched_after(""));
    EXPECT_EQ(row_text(3), untouched_after("....  "));
    EXPECT_EQ(row_text(4), untouched_after("....  "));
    EXPECT_EQ(row_text(5), untouched_after(""));
    feed(bytes({V, 8, 2, 3, V, 0x0D, 0x40, '#', 200, 200}));
    // The hashes cover columns 3-5. Column 6 is still untouched in row 2, and in row 3 it keeps
    // the space left by the clear.
    EXPECT_EQ(row_text(2), untouched_after("..###"));
    EXPECT_EQ(row_text(3), untouched_after("..### "));
}

TEST_F(ScreenAvatar, RepeatPattern) {
    struct Case {
        const char* name;
        std::string input;
        std::string row1;
        int col, attribute;
    };
    // The form is ^V ^Y, length, that many bytes, count. A nested command counts in full towards
    // the outer length: in "nested", A plus the five bytes ^V ^Y 1 x 2 make 6. In "expansion
    // rescanned" the inner pattern yields ^V, which pairs with the ^Y after it and opens a new
    // pattern that prints zzz.
    const Case cases[] = {
        {"plain", bytes({V, Y, 2, 'a', 'b', 3}), "ababab", 7, 0x07},
        {"nested", bytes({V, Y, 6, 'A', V, Y, 1, 'x', 2, 2}), "AxxAxx", 7, 0x07},
        {"nested twice", bytes({V, Y, 9, V, Y, 5, V, Y, 1, 'x', 2, 2, 2}), "xxxxxxxx", 9, 0x07},
        {"expansion rescanned", bytes({V, Y, 9, V, Y, 1, V, 2, Y, 1, 'z', 3, 1}), "zzz", 4, 0x07},
        {"lone ^V stays", bytes({V, Y, 4, 'a', V, 1, 0x1F, 1}) + "b", "ab", 3, 0x1F},
        {"count 0", bytes({V, Y, 2, 'a', 'b', 0}) + "c", "c", 2, 0x07},
        {"ANSI inside", bytes({V, Y, 5}) + "\x1b[1mA" + bytes({2}), "AA", 3, 0x0F},
        {"a sequence left open continues", bytes({V, Y, 3}) + "\x1b[3" + bytes({1}) + "1mX", "X", 2, 0x04},
        // settled cases
        {"length 0 takes its count and repeats nothing", bytes({V, Y, 0, 5}) + "A", "A", 2, 0x07},
        {"a cut-off inner command loses its header only", bytes({V, Y, 6, 'A', V, Y, 5, 'B', 'C', 2}), "ABCABC", 7,
         0x07},
        {"an inner header cut off at the end", bytes({V, Y, 3, 'A', V, Y, 2}), "AA", 3, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        feed(c.input);
        EXPECT_EQ(row_text(1), untouched_after(c.row1));
        expect_cursor(1, c.col);
        EXPECT_EQ(emu.attribute, c.attribute);
        EXPECT_EQ(emu.parse_state, ParseState::NORMAL);
    }
}

TEST_F(ScreenAvatarBound, SelfRecurringPatternEnds) {
    // Followed literally, the inner command reopens itself on every replay.
    fresh_screen();
    // The inner header asks for three bytes but only two, ^V ^Y, are left in the pattern, so the
    // replays print nothing and AB follows as plain text.
    feed(bytes({V, Y, 5, V, Y, 3, V, Y, 3}) + "AB");
    EXPECT_EQ(row_text(1), untouched_after("AB"));
    expect_cursor(1, 3);
    EXPECT_EQ(emu.parse_state, ParseState::NORMAL);
}

TEST_F(ScreenAvatarBound, ExactUpToTheBound) {
    // 255 x's expanded, replayed 255 times: 65025 characters, all shown.
    fresh_screen();
    feed(bytes({V, Y, 5, V, Y, 1, 'x', 255, 255}) + "!");
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(row_text(r), std::string(80, 'x'));
    // 65025 is 812 full rows of 80 and 65 more, so nothing may be lost to the bound: one x too few
    // would move the exclamation mark.
    EXPECT_EQ(row_text(23), std::string(65, 'x') + "!" + spaces(14));
    expect_cursor(23, 67);

    // through a ^Y inside the pattern: 255 x 250 cells
    fresh_screen();
    feed(bytes({V, Y, 3, Y, 'y', 255, 250}) + "!");
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(row_text(r), std::string(80, 'y'));
    EXPECT_EQ(row_text(23), std::string(70, 'y') + "!" + spaces(9));
}

TEST_F(ScreenAvatarBound, NestedCountsOf255StopAtTheBound) {
    // exact, each would be 255^3 or 255^4 operations
    const std::string nests[] = {
        bytes({V, Y, 13, V, Y, 9, V, Y, 5, V, Y, 1, 'x', 255, 255, 255, 255}),
        bytes({V, Y, 12, V, Y, 8, V, Y, 4}) + "\x1b[2J" + bytes({255, 255, 255}),
        bytes({V, Y, 14, V, Y, 10, V, Y, 6, V, 0x0D, 0x1F, '#', 255, 255, 255, 255, 255}),
        bytes({V, Y, 9, V, Y, 5, V, Y, 1, 0x0A, 255, 255, 255}),
    };
    for (const std::string& nest : nests) {
        fresh_screen();
        for (int i = 0; i < 20; ++i) feed(nest);
        feed("\x1b[1;1HOK");
        // Only the two characters just written are compared, because the rest of the row depends
        // on where the expansion stopped.
        EXPECT_EQ(row_text(1).substr(0, 2), "OK");
        EXPECT_EQ(emu.parse_state, ParseState::NORMAL);
        expect_sane();
    }
}

TEST_F(ScreenAvatarBound, CommandsReopenedAcrossReplaysEnd) {
    // a ^V ending one replay meets the ^Y starting the next: the pattern
    // command it opens is completed by later replays and replays in turn
    fresh_screen();
    // The first replay ends in ^V and the second begins ^Y 3, which opens a pattern of length 3.
    // Its bytes are A, ^V and the third replay's ^Y, and its count is the 3 after that.
    feed(bytes({V, Y, 4, Y, 3, 'A', V, 255}));
    expect_sane();
    // An open pattern can still want at most a length, 255 bytes and a count, so 600 NULs outlast
    // it, and a count of 0 replays nothing.
    feed(std::string(600, '\0'));  // whatever command is still open, closed
    feed("\x1b[0m\x0cOK");
    EXPECT_EQ(row_text(1), "OK" + spaces(78));
    expect_sane();
}

TEST_F(ScreenAvatarBound, RandomAvatarStreamsStayInBounds) {
    // The fixed seed, with plain remainders in place of library distributions, gives the same
    // streams on every run, so a reported round can be repeated.
    std::mt19937 rng(20261222);
    const uint8_t alphabet[] = {V,   Y,   0,   1,   2,   3,   5,    8,    9,    10,   11,   12,  13,  14, 0x1B, '[',
                                '1', ';', 'm', 'H', 'A', 'x', 0x0D, 0x0A, 0x08, 0x09, 0x7F, 255, 200, 24, 80};
    for (int round = 0; round < 3000; ++round) {
        fresh_screen(round % 3 == 0 ? 25 : 23);
        if (round % 4 == 1) screen_set_window(emu, 3, 2, 12, 6);
        std::string stream;
        const int length = 1 + int(rng() % 120);
        for (int i = 0; i < length; ++i) {
            // Three bytes in four come from the list, so that commands and small arguments meet
            // often; the rest may be any value.
            stream += rng() % 4 == 0 ? char(rng() % 256) : char(alphabet[rng() % sizeof alphabet]);
        }
        // The split may fall at either end or inside a command, whose state must then carry over
        // to the second feed.
        const size_t split = rng() % (stream.size() + 1);
        feed(std::string_view(stream).substr(0, split));
        feed(std::string_view(stream).substr(split));
        expect_sane();
        if (round % 4 == 1) {  // nothing outside the small window was written
            for (int r = 1; r <= 25; ++r) {
                for (int k = 1; k <= 80; ++k) {
                    if (r >= 2 && r <= 6 && k >= 3 && k <= 12) continue;
                    EXPECT_EQ(cell_char(r, k), 0) << r << "," << k;
                    EXPECT_EQ(cell_attr(r, k), 0) << r << "," << k;
                }
            }
        }
        // EXPECT failures do not stop the loop, so the test ends itself after the first bad round
        // and names it.
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

}  // namespace
