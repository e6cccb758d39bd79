// Two machines in one test: each session's line, console and clock are its
// own, so a second door runs beside the first without either seeing the other.
#include <gtest/gtest.h>

#include <string>

#include "platform/session.h"
#include "tests/harness.h"

namespace {

std::string screen_text(const fake::State& script) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += fake::screen_row(script, row) + "\n";
    return text;
}

}  // namespace

// Another node's whole call, made while this one waits at its first page,
// in the same door directory.
TEST(TwoMachines, AnotherNodesCallTouchesNothingOfThisOneButTheCounterFile) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", numbered_jokes(1, 40, 3));
    fake::write_file("grinbox.ptr", " 0             40 \r\n");

    PlatformSession other_session;
    Door other(other_session.machine());
    fake::State& other_script = fake::script_of(other.io.machine);
    other_script.start_tick = 300000;
    fake::type_line(other_script, "\r");    // its title
    fake::type_line(other_script, "\r");    // a second page
    fake::type_line(other_script, "\x1b");  // leave
    fake::type_line(other_script, "x");     // at the exit prompt

    std::string seen_before, seen_after, screen_before, screen_after;
    int64_t ticks_before = -1, ticks_after = -1;
    int other_code = -1;
    fake::type_line("\r");  // leave the title
    fake::type_call([&] {
        seen_before = fake::state.line_out;
        screen_before = screen_text(fake::state);
        ticks_before = fake::now();
        other_code = visit(other);
        seen_after = fake::state.line_out;
        screen_after = screen_text(fake::state);
        ticks_after = fake::now();
    });
    fake::type_line("\x1b");
    fake::type_line("x");
    EXPECT_EQ(visit(door), 0);
    EXPECT_EQ(other_code, 0);

    // this call's line, screen and clock stood still while the other ran
    ASSERT_NE(ticks_before, -1);
    EXPECT_EQ(seen_after, seen_before);
    EXPECT_EQ(screen_after, screen_before);
    EXPECT_EQ(ticks_after, ticks_before);
    EXPECT_TRUE(has(seen_before, "Joke 1 "));
    // the other's keys and line were its own: its two pages, its closing screen
    EXPECT_TRUE(other_script.on_idle.empty());
    EXPECT_TRUE(has(other_script.line_out, "Dr. Jestram welcomes you back anytime!"));
    EXPECT_TRUE(has(screen_text(other_script), "Returning to BBS..."));
    EXPECT_FALSE(has(screen_before, "Returning to BBS..."));
    EXPECT_FALSE(has(fake::state.line_out.substr(0, seen_before.size()), "welcomes you back"));
    // each machine's record is of its own call
    ASSERT_EQ(other_script.call_records.size(), 1u);
    ASSERT_EQ(fake::state.call_records.size(), 1u);
    EXPECT_NE(other_script.call_records[0], fake::state.call_records[0]);
    // and both calls' jokes are in the total the nodes share
    const float read = door.reader.counters.jokes_read, other_read = other.reader.counters.jokes_read;
    EXPECT_GT(read, 0);
    EXPECT_GT(other_read, 0);
    EXPECT_TRUE(has(fake::read_file("grinbox.ptr"), " " + std::to_string(int(40 + read + other_read)) + " \r\n"));
}
