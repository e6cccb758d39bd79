#include <gtest/gtest.h>

#include <functional>

#include "io/check_point.h"
#include "io/commands.h"
#include "io/door_io.h"
#include "io/input.h"
#include "io/print.h"
#include "io/text.h"
#include "io/timekeeping.h"
#include "jokes/display.h"
#include "platform/clock.h"
#include "platform/sysop_log.h"
#include "platform/video.h"
#include "tests/kit_fixture.h"

namespace {
const std::string warning = "**** Warning - User inactivity timeout in 30 seconds.";
const std::string timeout = "**** User inactivity timeout, Hanging Up...";
}  // namespace

TEST(Keys, LocalKeysWinAndTheCallersSequencesAreOneKey) {
    Door& door = reset_door();
    open_test_door(door);
    fake::key_at(fake::now(), 0, 72);      // a local arrow key
    fake::line_at(fake::now(), "\x1b[A");  // and the caller's
    EXPECT_EQ(door_get_key(door.io), (DoorKey{0, 0x48}));
    EXPECT_EQ(door_get_key(door.io), (DoorKey{0, 0x48}));
    EXPECT_EQ(door_poll_key(door.io), std::nullopt);
    // a NUL (Ctrl-@) is one key of one byte, from either side
    fake::key_at(fake::now(), 0, 0);
    fake::line_at(fake::now(), std::string("\0", 1));
    EXPECT_EQ(door_get_key(door.io), DoorKey{});
    EXPECT_EQ(door_get_key(door.io), DoorKey{});
    // the BIOS gives Enter, ESC and Backspace with their scan codes: still those keys
    fake::key_at(fake::now(), 13, 28);
    fake::key_at(fake::now(), 27, 1);
    fake::key_at(fake::now(), 8, 14);
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
    EXPECT_EQ(door_get_key(door.io), ESC_KEY);
    EXPECT_EQ(door_get_key(door.io), BACKSPACE_KEY);
    // a lone ESC is ESC once the rest of a sequence would have come
    fake::line_at(fake::now() + 5, "\x1b");
    fake::line_at(fake::now() + 7, "[B");
    EXPECT_EQ(door_get_key(door.io), ESC_KEY);
    EXPECT_EQ(door_get_key(door.io), DoorKey{'['});
    EXPECT_EQ(door_get_key(door.io), DoorKey{'B'});
    // a late cursor-position report is no key; a bare LF is Enter, DEL a backspace
    fake::line_at(fake::now() + 1, "\x1b[12;40R\n\x7f");
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
    EXPECT_EQ(door_get_key(door.io), BACKSPACE_KEY);
}

TEST(Keys, ALfBelongsToTheCrItCameWithOnly) {
    Door& door = reset_door();
    open_test_door(door);
    // CR LF (and CR NUL) in one read: one Enter
    fake::line_at(fake::now() + 1, "\r\n");
    fake::line_at(fake::now() + 2, std::string("\r\0", 2));
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
    // Enter, then Ctrl-J typed later: two Enters, and a third LF after it too
    fake::line_at(fake::now() + 5, "\r");
    fake::line_at(fake::now() + 30, "\n");
    fake::line_at(fake::now() + 60, "\n");
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
    EXPECT_EQ(door_get_key(door.io), ENTER_KEY);
}

TEST(Keys, AltCombinationsAreTakenBySysopKeysOnly) {
    Door& door = reset_door();
    open_test_door(door);
    fake::key_at(fake::now(), 0, 16, true);  // Alt+Q: not a command, swallowed
    fake::key_at(fake::now(), 'a');
    EXPECT_EQ(door_get_key(door.io), DoorKey{'a'});
    EXPECT_FALSE(key_waiting(door.io.machine.console));
    // without Alt the sysop keys read nothing: ordinary typing reaches the poll
    fake::key_at(fake::now(), 'b');
    door_sysop_keys(door.io);
    EXPECT_TRUE(key_waiting(door.io.machine.console));
    EXPECT_EQ(door_get_key(door.io), DoorKey{'b'});
    // the caller's ESC x is two ordinary keys, never Alt-X
    fake::line_at(fake::now(), "\x1bx");
    EXPECT_EQ(door_get_key(door.io), ESC_KEY);
    EXPECT_EQ(door_get_key(door.io), DoorKey{'x'});
}

TEST(Inactivity, WarningAndHangUpAtTheRightReadingsInEveryKeyWait) {
    // the kit's key wait, and the "any key" of the closing screen and the help
    // text (which takes no sysop keys) watch the same way
    const std::pair<const char*, std::function<void(Door&)>> waits[] = {
        {"door_get_key", [](Door& door) { EXPECT_EQ(door_get_key(door.io), DoorKey{'k'}); }},
        {"wait_any_key", [](Door& door) { EXPECT_FALSE(wait_any_key(door.io)); }},
    };
    for (const auto& [name, wait] : waits) {
        // the door opens at tick 100000 (reading 5555): the warning comes once the
        // reading is more than 90 on, at tick 101628, the hang-up at 102168
        struct Case {
            int64_t key_at;
            bool warned;
        };
        for (Case c : {Case{1627, false}, Case{1628, true}}) {
            Door& door = reset_door(100000);
            open_test_door(door);
            fake::key_at(c.key_at, 'k');
            EXPECT_EQ(run_door([&] { wait(door); }), -1) << name;
            EXPECT_EQ(has(fake::take_line_output(), warning), c.warned) << name << " " << c.key_at;
        }
        Door& door = reset_door(100000);
        open_test_door(door);
        EXPECT_EQ(run_door([&] { wait(door); }), 0) << name;
        std::string out = fake::take_line_output();
        EXPECT_EQ(out.find("\x07"
                           "\r\n\r\n" +
                           warning + "\r\n"),
                  out.find('\x07'))
            << name;
        EXPECT_TRUE(has(out, "\r\n" + timeout + "\r\n")) << name;
        EXPECT_EQ(out.find(warning), out.rfind(warning)) << name;  // once per wait
        EXPECT_EQ(fake::state.dtr_changes, (std::vector<int>{0, 1})) << name;
        EXPECT_EQ(fake::now(), 2168 + 54 + 55) << name;
        EXPECT_EQ(fake::screen_row(25).substr(0, 40), std::string(28, ' ') + "  Returning ") << name;
    }
}

TEST(Inactivity, AKeyAfterTheWarningStartsAFreshCount) {
    Door& door = reset_door(100000);
    open_test_door(door);
    fake::key_at(1700, 'a');
    EXPECT_EQ(door_get_key(door.io), DoorKey{'a'});
    EXPECT_TRUE(has(fake::take_line_output(), warning));
    fake::key_at(1700 + 1600, 'b');  // less than 90 readings later
    EXPECT_EQ(door_get_key(door.io), DoorKey{'b'});
    EXPECT_FALSE(has(fake::take_line_output(), warning));
}

TEST(Inactivity, AWaitAcrossMidnightNeitherWarnsNorHangsUpEarly) {
    Door& door = reset_door(BIOS_DAY_TICKS - 900);  // 50 readings before midnight
    open_test_door(door);
    fake::key_at(1600, 'a');
    EXPECT_EQ(door_get_key(door.io), DoorKey{'a'});
    EXPECT_FALSE(has(fake::take_line_output(), warning));
    int64_t began = fake::now();
    EXPECT_EQ(run_door([&] { door_get_key(door.io); }), 0);
    EXPECT_GE(fake::now() - began, 2160);
}

TEST(Carrier, LossAtAPollEndsTheCallAfterThatPollsCommand) {
    Door& door = reset_door();
    open_test_door(door);
    int32_t start = door.io.clock.start_tick;
    fake::key_at(10, 0, SCAN_ALT_EQUALS, true);
    fake::carrier_drop_at(10);
    EXPECT_EQ(run_door([&] { door_get_key(door.io); }), 0);
    EXPECT_EQ(door.io.clock.start_tick, start + TIME_KEY_TICKS);  // the command ran first
    EXPECT_TRUE(fake::state.dtr_changes.empty());
    EXPECT_EQ(fake::now(), 10 + 18);
    // a local run never loses carrier
    reset_door();
    open_test_door(door, {.port = "0"});
    fake::carrier_drop_at(5);
    fake::key_at(20, 'x');
    EXPECT_EQ(door_get_key(door.io), DoorKey{'x'});
}

// A lost line is judged in one place, on the script's clock as on the real
// one, and each of its looks ends the call by the one handler: the ending
// named, the notice on the status row through its pause, no DTR drop. The
// sysop keys' step acts at the drop; the "any key" wait after a pause at
// its first look after the pause, not at its deadline; with the carrier
// watch off nothing looks at the carrier, yet the call ends once the line
// has been gone for its grace (5 s: 92 ticks after the drop) and no sooner.
TEST(Carrier, EachLookAtALostLineEndsTheCallTheSameWay) {
    const struct {
        const char* name;
        bool watch;
        int64_t drop, look;  // ticks: the line lost, and the look that finds it
        std::function<void(DoorIo&)> step;
    } looks[] = {
        {"the sysop keys' step", true, 10, 10, [](DoorIo& io) { door_get_key(io); }},
        {"an \"any key\" wait after a pause", true, 3, 10 + 1,
         [](DoorIo& io) {
             pause_seconds(io, 0.5);
             wait_any_key(io);
         }},
        {"the check point past the grace", false, 10, 10 + 92, [](DoorIo& io) { door_get_key(io); }},
    };
    for (const auto& l : looks) {
        Door& door = reset_door();
        open_test_door(door);
        set_carrier_watch(door.io.kit, l.watch);
        fake::carrier_drop_at(l.drop);
        std::string notice;
        fake::call_at(l.look + 1, [&] { notice = fake::screen_row(25); });
        EXPECT_EQ(run_door([&] { l.step(door.io); }), 0) << l.name;
        EXPECT_EQ(fake::state.record.ended, "hangup") << l.name;
        EXPECT_EQ(notice, std::string(23, ' ') + "No Carrier, Communication Lost." + std::string(26, ' ')) << l.name;
        EXPECT_EQ(fake::now(), l.look + door.io.kit.settings.no_carrier_ticks) << l.name;
        EXPECT_TRUE(fake::state.dtr_changes.empty()) << l.name;
    }
}

TEST(SysopKeys, EachAltKeyWithItsSwitch) {
    struct Case {
        uint8_t scan;
        bool exit_keys_on;  // the switch for Alt-X and Alt-R
        bool ends;
        std::vector<int> dtr;
    };
    const Case cases[] = {
        {SCAN_ALT_X, true, true, {}},   {SCAN_ALT_R, true, true, {}},      {SCAN_ALT_X, false, false, {}},
        {SCAN_ALT_R, false, false, {}}, {SCAN_ALT_H, false, true, {0, 1}},  // the hang-up whatever the switch
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        open_test_door(door);
        door.io.kit.settings.exit_keys_on = c.exit_keys_on;
        fake::key_at(3, 0, c.scan, true);
        fake::key_at(50, 'z');
        int code = run_door([&] { EXPECT_EQ(door_get_key(door.io), DoorKey{'z'}); });
        EXPECT_EQ(code, c.ends ? 0 : -1) << int(c.scan);
        EXPECT_EQ(fake::state.dtr_changes, c.dtr) << int(c.scan);
    }
    // Alt-H in a local run shows the notice and does not touch DTR
    Door& door = reset_door();
    open_test_door(door, {.port = "0"});
    fake::key_at(3, 0, SCAN_ALT_H, true);
    EXPECT_EQ(run_door([&] { door_get_key(door.io); }), 0);
    EXPECT_TRUE(fake::state.dtr_changes.empty());
}

TEST(SysopKeys, TimeKeysMoveTheClockOnlyWhenAllowed) {
    struct Case {
        uint8_t scan;
        bool time_keys_on, clock_running;
        int32_t moved;
    };
    const Case cases[] = {
        {SCAN_ALT_MINUS, 1, 1, -TIME_KEY_TICKS},
        {SCAN_ALT_EQUALS, 1, 1, TIME_KEY_TICKS},
        {SCAN_ALT_EQUALS, 0, 1, 0},
        {SCAN_ALT_MINUS, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        open_test_door(door);
        door.io.kit.settings.time_keys_on = c.time_keys_on;
        door.io.kit.settings.clock_running = c.clock_running;
        int32_t start = door.io.clock.start_tick;
        fake::key_at(1, 0, c.scan, true);
        fake::key_at(2, 'k');
        door_get_key(door.io);
        EXPECT_EQ(door.io.clock.start_tick - start, c.moved) << int(c.scan);
    }
    // the display follows: 60 minutes, one given back shows 61
    Door& door = reset_door();
    open_test_door(door);
    fake::key_at(1, 0, SCAN_ALT_EQUALS, true);
    fake::key_at(2, 'k');
    door_get_key(door.io);
    EXPECT_EQ(fake::screen_row(25).substr(71, 9), " 61 min. ");
}

TEST(SysopKeys, ShellTellsTheCallerAndRedrawsTheStatusArea) {
    Door& door = reset_door();
    open_test_door(door);
    fake::key_at(1, 0, SCAN_ALT_J, true);
    fake::key_at(2, 'k');
    write_screen_text(door.io.screen.cells, std::string(80, '#'), 25, 1, 0x07);
    EXPECT_EQ(door_get_key(door.io), DoorKey{'k'});
    EXPECT_EQ(fake::state.shells_run, 1);
    EXPECT_EQ(fake::take_line_output(),
              "\r\n\r\nThe Sysop has shelled to DOS...\r\n"
              "\r\n\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n\r\n");
    EXPECT_EQ(fake::screen_row(25).substr(1, 8), "Jane Doe");
    EXPECT_FALSE(door.io.shell_guard);
}

TEST(TimeDisplay, MinutesFieldAndLayouts) {
    struct Case {
        const char* minutes;
        std::string field;
    };
    for (const Case& c : {Case{"60", " 60 min. "}, Case{"1", " 1 min.  "}, Case{"180", " 180 min."}}) {
        Door& door = reset_door();
        open_test_door(door, {.minutes = c.minutes});
        EXPECT_EQ(fake::screen_row(25).substr(71), c.field) << c.minutes;
    }
    struct Layout {
        int window;
        int first_status_row;
        bool banner;
    };
    for (Layout l : {Layout{20, 21, true}, Layout{23, 24, true}, Layout{24, 25, false}, Layout{25, 26, false}}) {
        Door& door = reset_door();
        for (int r = 1; r <= 25; ++r) write_screen_text(door.io.screen.cells, std::string(80, '#'), r, 1, 0x07);
        open_test_door(door, {.window_last_row = l.window});
        for (int r = 1; r <= 25; ++r) {
            bool status = r >= l.first_status_row;
            EXPECT_EQ(fake::screen_attr(r, 5), status ? 0x1B : 0x07) << l.window << " row " << r;
        }
        std::string banner = fake::screen_row(24).substr(0, 15);
        EXPECT_EQ(banner == " Gatewise v2.63", l.banner) << l.window;
        if (l.window < 25) {
            EXPECT_EQ(fake::screen_row(25).substr(1, 8), "Jane Doe");
            EXPECT_EQ(fake::screen_row(25).substr(41, 9), "2400 Baud");
        }
    }
    // a local run with a port text that is not "0" shows Local Mode
    Door& door = reset_door();
    open_test_door(door, {.port = "COM"});
    EXPECT_EQ(fake::screen_row(25).substr(41, 10), "Local Mode");
}

TEST(TimeLimit, LowTimeWarningOnceAndTheEnd) {
    Door& door = reset_door();
    open_test_door(door, {.minutes = "3"});
    // 3 minutes: 3276 - 18 ticks; fewer than 120 seconds left after about 1074 ticks
    fake::key_at(1200, 0, SCAN_ALT_EQUALS, true);
    for (int t = 1000; t <= 6000; t += 1000) fake::key_at(t, 'k');  // no inactivity hang-up
    EXPECT_EQ(run_door([&] {
                  for (;;) door_get_key(door.io);
              }),
              0);
    std::string out = fake::take_line_output();
    const std::string low = "\x07\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n";
    EXPECT_NE(out.find(low), std::string::npos);
    EXPECT_EQ(out.find("Less than 2"), out.rfind("Less than 2"));
    EXPECT_NE(out.find("\x07\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n"), std::string::npos);
    EXPECT_EQ(fake::screen_row(24).substr(69, 10), "Exceeded  ");
    EXPECT_EQ(fake::state.dtr_changes, (std::vector<int>{0, 1}));
}

TEST(TimeLimit, ACallAcrossMidnightKeepsCounting) {
    Door& door = reset_door(BIOS_DAY_TICKS - 1092 * 5);  // five minutes before midnight
    open_test_door(door, {.minutes = "30"});
    for (int t = 1000; t < 1092 * 10; t += 1000) fake::key_at(t, 'a');
    fake::key_at(1092 * 10, 'k');  // ten minutes later, after midnight
    while (door_get_key(door.io) != DoorKey{'k'}) {}
    EXPECT_EQ(fake::screen_row(25).substr(71, 9), " 20 min. ");
    EXPECT_EQ(door.io.clock.day_wrap_ticks, DAY_TICKS);
    // a day is taken as 1573032 ticks, 8 fewer than the BIOS counts: 10912 ticks have passed
    EXPECT_EQ(door_minutes_left(door.io), 30 - 10912 / 1092);
}

// The largest allowance a drop file gives, lifted by the sysop's Alt-= and
// held over a chat: still the largest, never wrapped to a negative count
// that would end the call when the chat ends.
TEST(TimeLimit, TheLargestAllowanceSurvivesTimeKeysAndAChat) {
    Door& door = reset_door();
    open_test_door(door, {.minutes = "32767"});
    for (int t = 1; t <= 3; ++t) fake::key_at(t, 0, SCAN_ALT_EQUALS, true);
    fake::key_at(4, 'k');
    door_get_key(door.io);
    EXPECT_EQ(door_minutes_left(door.io), 32767);
    door_pause_clock(door.io);
    door_continue_clock(door.io);
    EXPECT_EQ(run_door([&] { door_check_point(door.io); }), -1);  // the call goes on
    EXPECT_GE(door_minutes_left(door.io), 32766);                 // whole minutes, counted from a lifted start
}

TEST(TextToLong, Forms) {
    const std::pair<const char*, int32_t> cases[] = {
        {"45", 45},  {"  45 min", 45},           {"-7x", -7}, {"&H1F", 31}, {"&hff", 255}, {"", 0}, {"abc", 0},
        {" - 3", 0}, {"99999999999", INT32_MAX},
    };
    for (auto [text, value] : cases) EXPECT_EQ(text_to_long(text), value) << text;
}
