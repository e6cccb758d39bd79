// A caller who stops reading: while output waits for the line, the sysop's
// keys that end the call still act; the others wait until output moves.
#include <gtest/gtest.h>

#include "io/check_point.h"
#include "io/commands.h"
#include "io/input.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "platform/keyboard.h"
#include "tests/kit_fixture.h"

namespace {

struct TimedKey {
    int64_t at;
    uint8_t ascii, scan;
    bool alt;
};

struct StuckCase {
    const char* name;
    std::vector<TimedKey> keys;  // ticks after the page starts out; output moves at 200
    bool exit_keys_on;           // Alt-X and Alt-R return to the BBS
    bool ends;                   // the call ends while output is stuck
    std::vector<int> dtr;        // the hang-up's DTR changes
    size_t keys_left;            // still queued afterwards
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

constexpr int64_t MOVES_AT = 200;
constexpr TimedKey alt(int64_t at, uint8_t scan) { return TimedKey{at, 0, scan, true}; }

class StuckOutput : public testing::TestWithParam<StuckCase> {};

TEST_P(StuckOutput, SysopKeys) {
    const StuckCase& c = GetParam();
    Door& door = reset_door();
    open_test_door(door);
    door.io.kit.settings.exit_keys_on = c.exit_keys_on;
    const int64_t start = fake::now();
    fake::state.line_stuck_until = start + MOVES_AT;
    for (const TimedKey& k : c.keys) fake::key_at(start + k.at, k.ascii, k.scan, k.alt);
    const int32_t clock_before = door.io.clock.start_tick;

    int code = run_door([&] { door_print(door.io, "a page the caller does not read"); });

    EXPECT_EQ(code, c.ends ? 0 : -1);
    EXPECT_EQ(fake::now() < start + MOVES_AT, c.ends);
    EXPECT_EQ(fake::state.dtr_changes, c.dtr);
    EXPECT_EQ(fake::state.keys.size(), c.keys_left);
    EXPECT_EQ(fake::state.shells_run, 0);
    EXPECT_EQ(door.io.clock.start_tick, clock_before) << "a time key acted from inside the stuck write";
    EXPECT_GT(fake::state.stuck_handler_calls, 0);
    if (c.ends) {
        // the closing reset is dropped, never waited for
        EXPECT_NE(fake::state.line_dropped.find("\x1b[0m"), std::string::npos);
        EXPECT_NE(fake::screen_row(25).find("Returning to BBS"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, StuckOutput,
                         testing::Values(
                             // behind typing and an Alt-J that waits, Alt-H still hangs up
                             StuckCase{"AltHPastQueuedKeys",
                                       {{5, 'a', 30, false}, alt(6, SCAN_ALT_J), alt(10, SCAN_ALT_H)},
                                       true,
                                       true,
                                       {0, 1},
                                       2},
                             StuckCase{"AltXBackToTheBbs", {alt(10, SCAN_ALT_X)}, true, true, {}, 0},
                             StuckCase{"AltRBackToTheBbs", {alt(10, SCAN_ALT_R)}, true, true, {}, 0},
                             StuckCase{"AltXOffStaysQueued", {alt(10, SCAN_ALT_X)}, false, false, {}, 1},
                             StuckCase{"ChatShellAndTimeKeysWait",
                                       {alt(5, SCAN_ALT_C), alt(6, SCAN_ALT_J), alt(7, SCAN_ALT_EQUALS),
                                        alt(8, SCAN_ALT_MINUS)},
                                       true,
                                       false,
                                       {},
                                       4}),
                         [](const testing::TestParamInfo<StuckCase>& p) { return std::string(p.param.name); });

TEST(StuckOutput, AQueuedShellStartsOnceOutputMoves) {
    Door& door = reset_door();
    open_test_door(door);
    fake::state.line_stuck_until = fake::now() + MOVES_AT;
    fake::key_at(fake::now() + 5, 0, SCAN_ALT_J, true);
    door_print(door.io, "a page");
    EXPECT_EQ(fake::state.shells_run, 0);
    door_sysop_keys(door.io);
    EXPECT_EQ(fake::state.shells_run, 1);
    EXPECT_NE(fake::take_line_output().find("The Sysop has Returned from DOS"), std::string::npos);
}

// A caller who stops reading near the end of the allowance: the minutes go
// on counting on the status row and the time limit still ends the call,
// though nothing more reaches the caller.
TEST(StuckOutput, TheClockGoesOnAndTheTimeLimitEndsTheCall) {
    Door& door = reset_door();
    TestCaller caller;
    caller.minutes = "3";
    open_test_door(door, caller);
    const int64_t start = fake::now();
    fake::state.line_stuck_until = start + 10 * TICKS_PER_MINUTE;
    std::vector<std::string> minutes;
    for (int m = 0; m < 3; ++m)
        fake::call_at(start + m * TICKS_PER_MINUTE + 100,
                      [&] { minutes.push_back(fake::screen_row(25).substr(71, 8)); });

    int code = run_door([&] { door_print(door.io, "a page the caller does not read"); });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(minutes, (std::vector<std::string>{" 3 min. ", " 2 min. ", " 1 min. "}));
    EXPECT_LT(fake::now(), start + 3 * TICKS_PER_MINUTE + 100) << "the limit waited for output to move";
    EXPECT_NE(fake::screen_row(24).find("Exceeded"), std::string::npos);
    EXPECT_NE(fake::state.line_dropped.find("Time Limit Exceeded"), std::string::npos);
    EXPECT_EQ(fake::state.dtr_changes, (std::vector<int>{0, 1}));
}

}  // namespace
