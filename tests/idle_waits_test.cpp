// A waiting door sleeps until something is due: the waits are counted on the
// fake clock, which jumps to each wait's deadline.
#include <gtest/gtest.h>

#include <functional>

#include "io/commands.h"
#include "io/door_io.h"
#include "jokes/display.h"
#include "platform/video.h"
#include "tests/kit_fixture.h"

namespace {
constexpr int64_t MINUTE = 1092;
const std::string warning = "**** Warning - User inactivity timeout in 30 seconds.";
}  // namespace

TEST(IdleWaits, AnIdleMinuteTakesAHandfulOfWaits) {
    // Over a minute with nothing typed, the minutes field changes once and
    // nothing else falls due (in chat the field shows " Paused   " and
    // changes never); the key that ends the wait is the last wake-up. A
    // wait that woke every tick would take over a thousand.
    struct Case {
        const char* name;
        std::function<void(Door&)> wait;
        int most_waits;
        int32_t start_tick = 100000;
        const char* minutes = "60";
    };
    const auto chat = [](Door& door) {
        fake::key_at(fake::now() + 1, 0, SCAN_ALT_C, true);
        fake::key_at(fake::now() + MINUTE, 27);  // the sysop ends the chat
        EXPECT_EQ(door_get_key(door.io), DoorKey{'k'});
    };
    const Case cases[] = {
        {"a page's key wait", [](Door& door) { EXPECT_EQ(door_get_key(door.io), DoorKey{'k'}); }, 3},
        {"the closing screen", [](Door& door) { EXPECT_FALSE(wait_any_key(door.io)); }, 3},
        {"chat", chat, 4},
        // the limit more than half a day off, just after midnight: still a sleep, not a tick
        {"chat on a long allowance", chat, 4, 10, "1000"},
    };
    for (const Case& c : cases) {
        Door& door = reset_door(c.start_tick);
        TestCaller caller;
        caller.minutes = c.minutes;
        open_test_door(door, caller);
        fake::key_at(fake::now() + MINUTE + 5, 'k');
        const int before = fake::state.waits;
        c.wait(door);
        EXPECT_EQ(fake::now(), MINUTE + 5) << c.name;
        EXPECT_LE(fake::state.waits - before, c.most_waits) << c.name;
        EXPECT_GE(fake::state.waits - before, 1) << c.name;
    }
}

TEST(IdleWaits, EachWakeLandsOnTheTickThatIsDue) {
    // A 60-minute allowance shows 60 until elapsed tick 1084, where the
    // seconds left round to 3539 and the field turns to 59. The door opens
    // at tick 100000 (inactivity reading 5555): the warning is due at 1628,
    // the hang-up at 2168. Nothing scripted wakes the door meanwhile but a
    // look at the screen one tick after the field's change, which sees what
    // the door drew before it.
    Door& door = reset_door(100000);
    open_test_door(door);
    ASSERT_EQ(fake::now(), 0);
    std::string field;
    fake::call_at(1085, [&] { field = fake::screen_row(25).substr(71, 8); });
    int64_t warned_at = -1;
    fake::state.terminal = [&](std::string_view sent) {
        if (sent.find(warning) != std::string_view::npos) warned_at = fake::now();
    };
    EXPECT_EQ(run_door([&] { door_get_key(door.io); }), 0);
    EXPECT_EQ(field, " 59 min.");
    EXPECT_EQ(warned_at, 1628);
    EXPECT_EQ(fake::now(), 2168 + 54 + 55);  // the hang-up's pause and DTR's
}
