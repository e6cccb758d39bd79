#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "io/door_io.h"
#include "io/output.h"
#include "io/print.h"
#include "jokes/counters.h"
#include "jokes/display.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "jokes/screens.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "startup/door_main.h"
#include "tests/kit_fixture.h"

namespace {
// "row;column" of the last ANSI cursor move sent before text; "" when the
// text was not sent.
std::string where(const std::string& out, const std::string& text, size_t from = 0) {
    const size_t at = out.find(text, from);
    if (at == std::string::npos) return "";
    static const std::regex move("\x1b\\[(\\d+);(\\d+)H");
    std::string place;
    const std::string before = out.substr(0, at);
    for (std::sregex_iterator i(before.begin(), before.end(), move), end; i != end; ++i)
        place = (*i)[1].str() + ";" + (*i)[2].str();
    return place;
}

int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
}

void open_door(Door& door) {
    open_test_door(door);
    door.reader.door_version = "1.2";
    door.reader.enter_glyph = "\x11\xC4\xD9";
}

PageBuffer page_of(std::initializer_list<std::string> lines) {
    PageBuffer b;
    for (const std::string& l : lines) b.slots[size_t(b.count++)].assign(l);
    return b;
}
}  // namespace

TEST(Display, CentredColumns) {
    Door& door = reset_door();
    open_door(door);
    const std::pair<std::string, int> cases[] = {
        {"Press [Enter] to continue.", 28},
        {"Press [Enter] to continue, ESC to exit.", 22},
        {"Dr. Jestram welcomes you back anytime!", 22},
        {"You are a real glutton for self-improvement Nyuk Nyuk!", 14},
        {std::string(40, 'x'), 20},
        {"ab", 40},
        {"abc", 40},
    };
    for (const auto& [text, column] : cases) {
        print_centred(door.io, 5, 14, 1, text);
        EXPECT_EQ(fake::screen_row(5).find(text), size_t(column - 1)) << text;
        EXPECT_EQ(fake::screen_attr(5, column), 0x1E);
    }
}

TEST(Display, PageRowsColoursLaughsAndPrompt) {
    Door& door = reset_door();
    open_door(door);
    door.reader.remote_mode = true;
    const PageBuffer page = page_of({"first", std::string(80, 'e'), std::string(81, 'f'), " ", "next item"});
    show_page(door.io, door.reader, page);
    const std::string out = fake::take_line_output();
    EXPECT_EQ(fake::screen_row(1), "first" + std::string(75, ' '));
    EXPECT_EQ(fake::screen_row(2), std::string(80, 'e'));
    EXPECT_EQ(fake::screen_row(3), std::string(80, 'f'));
    EXPECT_EQ(fake::screen_attr(1, 80) >> 4, 1);  // blue across the whole width
    for (int r = 1; r <= 5; ++r) {
        const int fg = fake::screen_attr(r, 1) & 0x0F;
        EXPECT_GE(fg, 10);
        EXPECT_LE(fg, 15);
    }
    EXPECT_EQ(fake::screen_attr(1, 1), fake::screen_attr(3, 1));  // one item, one colour
    // 13 laughs below the page only, never on the page rows
    int laughs = 0;
    for (int r = 1; r <= 23; ++r) {
        const int n = count_of(fake::screen_row(r), " HA ");
        if (r <= 5) {
            EXPECT_EQ(n, 0);
        }
        laughs += n;
    }
    EXPECT_EQ(laughs, 13);
    EXPECT_EQ(where(out, "Press [Enter] to continue, ESC to exit."), "24;22");
    // a local run puts the prompt on row 23
    door.reader.remote_mode = false;
    show_page(door.io, door.reader, page);
    EXPECT_EQ(where(fake::take_line_output(), "Press [Enter] to continue, ESC to exit."), "23;22");
    // a full page gets its laughs on rows 21 and 22
    PageBuffer full;
    for (int i = 1; i <= 20; ++i) full.slots[size_t(full.count++)].assign("line " + std::to_string(i));
    show_page(door.io, door.reader, full);
    EXPECT_EQ(count_of(fake::screen_row(21), " HA ") + count_of(fake::screen_row(22), " HA "), 13);
    // an empty page leaves the screen as it is
    fake::take_line_output();
    const std::string before = fake::screen_row(21);
    show_page(door.io, door.reader, PageBuffer{});
    EXPECT_EQ(fake::take_line_output(), "");
    EXPECT_EQ(fake::screen_row(21), before);
}

TEST(Display, LaughColoursAndTheSameTitleEveryStart) {
    Door& door = reset_door();
    open_door(door);
    scatter_laughs(door.io, door.reader, 40, 5, 17);
    std::string first;
    for (int r = 5; r <= 17; ++r) {
        first += fake::screen_row(r);
        const std::string row = fake::screen_row(r);
        for (size_t c = row.find("HA"); c != std::string::npos; c = row.find("HA", c + 1)) {
            const uint8_t attr = fake::screen_attr(r, int(c) + 1);
            EXPECT_NE(attr & 0x0F, (attr >> 4) & 0x07);
            EXPECT_GE((attr >> 4) & 0x07, 1);
            EXPECT_GE(attr & 0x0F, 1);
        }
    }
    EXPECT_EQ(count_of(first, "HA"), 40);
    reset_door();
    open_door(door);
    scatter_laughs(door.io, door.reader, 40, 5, 17);
    std::string again;
    for (int r = 5; r <= 17; ++r) again += fake::screen_row(r);
    EXPECT_EQ(again, first);
}

TEST(Display, WaitsBlockAndDiscardEarlierKeys) {
    Door& door = reset_door();
    open_door(door);
    fake::key_at(0, 'a');  // typed before the wait: discarded
    fake::key_at(40, 27);
    const int waits = fake::state.waits;
    EXPECT_TRUE(wait_any_key(door.io));
    EXPECT_EQ(fake::now(), 40);
    // one blocking wait: nothing falls due before the key (the minutes field,
    // the inactivity warning and the limit are all further off), so the wait
    // sleeps until the key comes; more would be a wait that wakes for nothing
    EXPECT_EQ(fake::state.waits - waits, 1);
    // the pause sleeps about half a second on the clock, in a wait for the
    // ticks that surely fall short of its end and one for the last tick
    const int64_t start = fake::now();
    const int before = fake::state.waits;
    pause_seconds(door.io, 0.5);
    EXPECT_EQ(fake::now() - start, 10);
    EXPECT_EQ(fake::state.waits - before, 2);
    // a caller who hangs up during the wait ends the call
    fake::type_carrier_drop();
    EXPECT_EQ(run_door([&] { wait_any_key(door.io); }), 0);
}

TEST(Screens, ClosingScreenRowsForEachCount) {
    struct Case {
        float read;
        std::vector<std::pair<std::string, std::string>> texts;  // text, where
        bool glutton;
    } cases[] = {
        {0, {}, false},
        {1, {{"You read 1 joke this session.", "2;26"}}, false},
        {5, {{"You read 5 jokes this session.", "2;26"}}, false},
        {10000, {{"You read 10000 jokes this session.", "2;24"}}, true},
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        open_door(door);
        fake::write_file("grinbox.ptr", counter_line(0, 100));
        load_counters(door.io.machine, door.reader.counters);
        door.reader.counters.jokes_read = c.read;
        door.reader.counters.jokes_total = 100 + c.read;
        door.reader.counters.save_due = true;  // as after a page
        fake::type_key(13);
        EXPECT_EQ(run_door([&] { show_closing_screen(door.io, door.reader); }), 0);
        const std::string out = fake::state.line_out;
        for (const auto& [text, place] : c.texts) EXPECT_EQ(where(out, text), place) << text;
        const std::string total =
            "Total number read by all users at this installation: " + std::to_string(int(100 + c.read));
        EXPECT_EQ(where(out, total), c.read >= 1 ? "3;12" : "") << total;
        EXPECT_EQ(where(out, "You are a real glutton for self-improvement Nyuk Nyuk!"), c.glutton ? "1;14" : "");
        EXPECT_EQ(where(out, "Dr. Jestram welcomes you back anytime!"), "4;22");
        EXPECT_EQ(where(out, "Hit Enter key \x11\xC4\xD9 to exit."), "23;28");
        EXPECT_EQ(out.find("You read") != std::string::npos, c.read >= 1);
        EXPECT_EQ(fake::read_file("grinbox.ptr"), counter_line(0, 100 + c.read));
    }
    // 9999 jokes: no glutton line
    Door& door = reset_door();
    open_door(door);
    door.reader.counters.jokes_read = 9999;
    fake::type_key(13);
    run_door([&] { show_closing_screen(door.io, door.reader); });
    EXPECT_EQ(fake::state.line_out.find("glutton"), std::string::npos);
}

TEST(Screens, ClosingScreenIsBlackBetweenItsTexts) {
    Door& door = reset_door();
    open_door(door);
    door.reader.counters.jokes_read = 5;
    fake::type_key(13);
    run_door([&] { show_closing_screen(door.io, door.reader); });
    // the screen as the caller had it before leave_door cleared it
    const std::string out = fake::state.line_out;
    const size_t prompt = out.find(" to exit.") + 9;
    reset_door();
    open_door(door);
    door_print_local(door.io, out.substr(0, prompt));
    EXPECT_EQ(fake::screen_row(2).substr(25, 30), "You read 5 jokes this session.");
    EXPECT_EQ(fake::screen_attr(2, 26), 0x1B);
    EXPECT_EQ(fake::screen_attr(2, 25) >> 4, 0);  // black outside the text
    EXPECT_EQ(fake::screen_attr(10, 40) >> 4, 0);
    EXPECT_EQ(fake::screen_attr(23, 27) >> 4, 0);
    EXPECT_EQ(fake::screen_attr(23, 28) >> 4, 1);
}

TEST(Screens, KeysDuringTheHalfSecondPauseAreDiscarded) {
    Door& door = reset_door();
    open_door(door);
    fake::key_at(3, 'x');  // typed while the exit prompt pauses
    fake::key_at(30, 'y');
    EXPECT_EQ(run_door([&] { show_closing_screen(door.io, door.reader); }), 0);
    EXPECT_EQ(fake::now(), 30);  // the door left at the key after the pause
}

TEST(Screens, MissingJokeFile) {
    Door& door = reset_door();
    open_door(door);
    fake::type_key(' ');
    fake::type_key(13);
    EXPECT_EQ(run_door([&] { open_joke_file(door.io, door.reader); }), 0);
    const std::string out = fake::state.line_out;
    EXPECT_EQ(where(out, "Can't find grinbox.dat in current subdir!\r\n"), "1;1");
    EXPECT_NE(out.find("Can't find grinbox.dat in current subdir!\r\n"
                       "Maybe you better get another copy from somewhere Nyuk Nyuk!\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("Dr. Jestram welcomes you back anytime!"), std::string::npos);  // then the closing screen
    EXPECT_FALSE(std::filesystem::exists("grinbox.ptr"));  // no page drawn: no counts to keep
}
