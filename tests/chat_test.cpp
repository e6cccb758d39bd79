#include <gtest/gtest.h>

#include "io/check_point.h"
#include "io/commands.h"
#include "io/door_io.h"
#include "io/input.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "tests/kit_fixture.h"

namespace {
// An ANSI caller's terminal gets the form feed as the ANSI clear; AVATAR keeps it.
const std::string greeting = "\r\n\r\nSysop Chat Mode Entered...\r\n\r\nHello Jane Doe, this is the Sysop.\r\n\r\n";
const std::string entered = "\x1b[0;36m\x1b[2J\x1b[H" + greeting;
const std::string entered_avatar = "\f" + greeting;
const std::string ended = "\r\n\r\nSysop Chat Mode Ended.\r\n\r\n";

std::string rub_outs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\b \b";
    return s;
}

// Alt-C at tick 5, then the script, then ESC from the sysop and a last key
// that ends the surrounding wait; returns what the caller received.
std::string chat(Door& door, const std::function<void()>& script, int64_t esc_at = 4000) {
    fake::key_at(5, 0, SCAN_ALT_C, true);
    script();
    fake::key_at(esc_at, 27);
    fake::key_at(esc_at + 10, 'z');
    EXPECT_EQ(door_get_key(door.io), DoorKey{'z'});
    return fake::take_line_output();
}
}  // namespace

TEST(Chat, BothSidesShareOneLine) {
    Door& door = reset_door();
    open_test_door(door);
    std::string out = chat(door, [] {
        fake::line_at(20, "hi\x1b");  // the caller's ESC is ignored
        fake::key_at(40, 'S');
        fake::line_at(60, "\b\b\b\b");  // the caller erases the sysop's letter too, then nothing is left
        fake::key_at(80, 0, 72);        // an arrow from the sysop is ignored
        fake::key_at(100, 13);
        fake::key_at(120, 0, SCAN_ALT_C, true);     // inside chat: no second chat
        fake::line_at(140, "oops\x7f\x7fk\x1b[D");  // DEL erases; an arrow types nothing
    });
    EXPECT_EQ(out, entered + "hiS" + rub_outs(3) + "\r\n" + "oops" + rub_outs(2) + "k" + ended);
    EXPECT_FALSE(door.io.kit.settings.in_chat);
    EXPECT_EQ(fake::screen_row(4).substr(0, 22), "\xFE ESC to End Chat Mode");  // the sysop's note
}

TEST(Chat, WordWrapAtEightyCharacters) {
    Door& door = reset_door();
    open_test_door(door);
    std::string typed = std::string(70, 'a') + " bcdefghij" + "k";
    std::string out = chat(door, [&] { fake::line_at(20, typed); });
    EXPECT_EQ(out, entered + std::string(70, 'a') + " bcdefghi" + rub_outs(8) + "\r\n" + "bcdefghij" + "k" + ended);
    reset_door();
    open_test_door(door);
    out = chat(door, [] { fake::line_at(20, std::string(85, 'x')); });
    EXPECT_EQ(out, entered + std::string(85, 'x') + ended);  // no blank: the terminal wraps by itself
    reset_door();
    open_test_door(door);
    out = chat(door, [] { fake::line_at(20, std::string(79, 'y') + " z"); });
    EXPECT_EQ(out, entered + std::string(79, 'y') + "\r\n" + "z" + ended);  // a blank 80th starts a new line
}

TEST(Chat, KeysFromBothSidesInOnePassAreBothKept) {
    Door& door = reset_door();
    open_test_door(door);
    std::string out = chat(door, [] {
        fake::key_at(20, 'L');
        fake::line_at(20, "RQ");
        fake::key_at(40, 'M');
        fake::line_at(40, "\b");  // read before the sysop's M in their pass: it erases the Q
    });
    EXPECT_EQ(out, entered + "RLQ" + rub_outs(1) + "M" + ended);
}

TEST(Chat, ABurstIsTakenAtOnce) {
    // a pasted line comes in one read; the sysop's ESC two ticks later must
    // find all of it taken, not one key a tick
    Door& door = reset_door();
    open_test_door(door);
    const std::string pasted = "a line pasted at once, longer than the key queue holds";
    fake::line_at(20, pasted);
    std::string out = chat(
        door, [] {}, 22);
    EXPECT_EQ(out, entered + pasted + ended);
}

TEST(Chat, ClockPausesAndGivesBackTheMinutes) {
    Door& door = reset_door();
    open_test_door(door);
    fake::key_at(100, 0, SCAN_ALT_C, true);
    fake::key_at(300, 0, SCAN_ALT_EQUALS, true);  // refused while paused
    fake::key_at(5100, 27);
    fake::key_at(5110, 'z');
    int32_t start = door.io.clock.start_tick;
    EXPECT_EQ(run_door([&] { EXPECT_EQ(door_get_key(door.io), DoorKey{'z'}); }), -1) << fake::state.line_out;
    EXPECT_EQ(door.io.clock.start_tick, start);
    EXPECT_EQ(fake::screen_row(25).substr(71, 9), " 60 min. ");
    // ten minutes later a second chat keeps the minutes the first gave back
    int64_t t = fake::now() + 1092 * 10;
    for (int64_t k = fake::now() + 1000; k < t; k += 1000) fake::key_at(k, 'k');  // the caller stays active
    fake::key_at(t, 0, SCAN_ALT_C, true);
    fake::key_at(t + 50, 27);
    fake::key_at(t + 60, 'z');
    while (door_get_key(door.io) != DoorKey{'z'}) {}
    EXPECT_EQ(fake::screen_row(25).substr(71, 9), " 50 min. ");
}

TEST(Chat, PausedFieldAndTheLimitStillEnforced) {
    Door& door = reset_door();
    open_test_door(door, {.minutes = "1"});
    fake::key_at(5, 0, SCAN_ALT_C, true);
    EXPECT_EQ(run_door([&] { door_get_key(door.io); }), 0);
    std::string out = fake::take_line_output();
    EXPECT_NE(out.find("Sysop Chat Mode Entered"), std::string::npos);
    EXPECT_NE(out.find("**** Time Limit Exceeded. Call Back Tomorrow ****"), std::string::npos);
    EXPECT_EQ(fake::screen_row(24).substr(69, 10), "Exceeded  ");

    reset_door();
    open_test_door(door);
    door_pause_clock(door.io);
    door_check_point(door.io);
    EXPECT_EQ(fake::screen_row(25).substr(71, 9), " Paused  ");
}

TEST(WholeCall, KeysAChatAndAHangUp) {
    Door& door = reset_door();
    open_test_door(door, {.graphics = "2"});
    fake::line_at(10, "a");
    fake::key_at(20, 'b');
    fake::key_at(30, 0, SCAN_ALT_C, true);
    fake::line_at(40, "hello");
    fake::key_at(50, 27);
    fake::key_at(60, 0, SCAN_ALT_H, true);
    std::vector<DoorKey> keys;
    int code = run_door([&] {
        for (;;) keys.push_back(door_get_key(door.io));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(keys, (std::vector<DoorKey>{{'a'}, {'b'}}));
    EXPECT_EQ(fake::take_line_output(), entered_avatar + "hello" + ended + "\x1b[0m");
    EXPECT_EQ(fake::state.dtr_changes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(fake::state.line_open);
    EXPECT_EQ(fake::screen_row(8).substr(0, 5), "hello");
    EXPECT_EQ(fake::screen_row(25).substr(28, 21), "  Returning to BBS...");
}
