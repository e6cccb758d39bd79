/*
 * Checks what the output calls put on the caller's line and on the local screen. Each test resets
 * the fake machine and opens a door whose graphics setting picks the emulation: 1 for ANSI, 2 for
 * the ^V command codes, 0 for plain ASCII. Opening ends by taking away the line output, so a
 * comparison covers the bytes sent since the last take. The screen's attribute and cursor are
 * checked too, since later calls work out from them what still has to be sent.
 */
#include <gtest/gtest.h>

#include "io/door_io.h"
#include "io/output.h"
#include "io/print.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "tests/kit_fixture.h"

namespace {
// Attributes hold the background in the high four bits and the foreground in the low four, so 14
// on 1 is 0x1E.
struct ColorCase {
    int emulation;
    uint8_t in_force;
    int fg, bg;
    std::string bytes;
};
}  // namespace

TEST(Output, ColorCodesFollowTheAttributeInForce) {
    // Going from 0x1F to 7 on 1 drops the bright bit with a full reset, which also loses the
    // background, so 44 is sent again. From 0x0E to 12 on 0 bright stays on and one code is
    // enough.
    const ColorCase cases[] = {
        {1, 0x07, 14, 1, "\x1b[1m\x1b[33m\x1b[44m"},
        {1, 0x1F, 7, 1, "\x1b[0m\x1b[37m\x1b[44m"},
        {1, 0x0E, 12, 0, "\x1b[31m"},
        {1, 0x07, 7, 0, ""},
        {1, 0x07, 7, 9, "\x1b[44m"},  // blink is never sent in ANSI form
        {2, 0x07, 15, 1, "\x16\x01\x1f"},
        {2, 0x1F, 15, 1, ""},
        {2, 0x07, 14, 9, "\x16\x01\x9e"},
        {0, 0x07, 14, 1, ""},
    };
    for (const ColorCase& c : cases) {
        Door& door = reset_door();
        open_test_door(door, {.graphics = std::to_string(c.emulation)});
        // Set after opening, so the expected bytes depend on the case alone.
        door.io.screen.attribute = c.in_force;
        EXPECT_EQ(door_color_codes(door.io, c.fg, c.bg), c.bytes) << c.emulation << " " << int(c.in_force);
    }
}

TEST(Output, SetColorPaintsTheLocalScreenSoTheNextCallKnows) {
    Door& door = reset_door();
    open_test_door(door, {.graphics = "2"});
    door_set_color(door.io, 15, 1);
    EXPECT_EQ(fake::take_line_output(), "\x16\x01\x1f");
    EXPECT_EQ(door.io.screen.attribute, 0x1F);
    door_set_color(door.io, 15, 1);
    EXPECT_EQ(fake::take_line_output(), "");
    reset_door();
    open_test_door(door);
    door_set_color(door.io, 14, 1);
    EXPECT_EQ(door.io.screen.attribute, 0x1E);
    door_set_color(door.io, 7, 1);
    // Both calls in one take: three codes from 0x07 to 0x1E, then three from 0x1E to 0x17.
    EXPECT_EQ(fake::take_line_output(), "\x1b[1m\x1b[33m\x1b[44m\x1b[0m\x1b[37m\x1b[44m");
    EXPECT_EQ(door.io.screen.attribute, 0x17);
}

TEST(Output, GotoForEachEmulation) {
    Door& door = reset_door();
    open_test_door(door);
    door_goto(door.io, 1, 1);
    door_goto(door.io, 12, 40);
    EXPECT_EQ(fake::take_line_output(), "\x1b[1;1H\x1b[12;40H");
    EXPECT_EQ(door.io.screen.cursor_row, 12);
    EXPECT_EQ(door.io.screen.cursor_col, 40);
    reset_door();
    open_test_door(door, {.graphics = "2"});
    door_goto(door.io, 25, 80);
    // Row and column travel as raw bytes here: 25 is 0x19 and 80 is 0x50.
    EXPECT_EQ(fake::take_line_output(), "\x16\x08\x19\x50");
    // ASCII can only move down and right
    reset_door();
    open_test_door(door, {.graphics = "0"});
    door_goto(door.io, 3, 10);
    EXPECT_EQ(fake::take_line_output(), "\r\n\r\n" + std::string(9, ' '));
    EXPECT_EQ(door.io.screen.cursor_row, 3);
    EXPECT_EQ(door.io.screen.cursor_col, 10);
    // Row 1 lies above the cursor and can't be reached, so just the two columns from 10 to 12 are
    // sent.
    door_goto(door.io, 1, 12);
    EXPECT_EQ(fake::take_line_output(), "  ");
    door_goto(door.io, 2, 1);
    EXPECT_EQ(fake::take_line_output(), "");
}

TEST(Output, ClearScreenAndItsAttribute) {
    Door& door = reset_door();
    open_test_door(door);
    door_set_color(door.io, 14, 1);
    fake::take_line_output();
    door_clear_screen(door.io);
    EXPECT_EQ(fake::take_line_output(), "\x1b[0m\x1b[2J");
    EXPECT_EQ(door.io.screen.attribute, 0x07);
    reset_door();
    open_test_door(door, {.graphics = "2"});
    door_clear_screen(door.io);
    EXPECT_EQ(fake::take_line_output(), "\f");
    EXPECT_EQ(door.io.screen.attribute, 0x03);
    // the status area below the window survives and is redrawn
    EXPECT_EQ(fake::screen_row(25).substr(1, 8), "Jane Doe");
}

TEST(Output, LineEndsBackspacesAndTheTimeCheck) {
    Door& door = reset_door();
    open_test_door(door);
    door_print_line(door.io, "");
    door_new_lines(door.io, 2);
    door_backspace(door.io, 1);
    EXPECT_EQ(fake::take_line_output(), "\r\n\r\n\r\n\b \b");
    // every print runs the time check, which redraws the minutes; a count of 0 prints nothing
    write_screen_text(door.io.screen.cells, "XX", 25, 72, 0x1B);
    // XX sits in the minutes field as a marker: it survives as long as no time check runs, and the
    // empty print below overwrites it.
    door_new_lines(door.io, 0);
    door_backspace(door.io, -1);
    EXPECT_EQ(fake::screen_row(25).substr(71, 2), "XX");
    door_print(door.io, "");
    EXPECT_EQ(fake::screen_row(25).substr(71, 9), " 60 min. ");
    EXPECT_EQ(fake::take_line_output(), "");
}

TEST(Output, LocalRunSendsNothing) {
    Door& door = reset_door();
    open_test_door(door, {.port = "0"});
    // The text must still reach the screen, or a print that did nothing would pass.
    door_print(door.io, "hello");
    EXPECT_EQ(fake::state.line_out, "");
    EXPECT_EQ(fake::screen_row(1).substr(0, 5), "hello");
}
