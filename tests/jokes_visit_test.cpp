#include <gtest/gtest.h>

#include <string>

#include "jokes/counters.h"
#include "tests/harness.h"

namespace {
size_t at(const std::string& s, const std::string& what) { return s.find(what); }
}  // namespace

TEST(Visit, TitlePagesClosingScreenAndTheCounterFile) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", "% sample\r\n-(TEST JOKES)\r\n" + numbered_jokes(1, 16, 3));
    fake::write_file("grinbox.ptr", " 0             40 \r\n");
    // The same call as when the empty first page (the topic header alone)
    // was waited on, with one Enter fewer: the same pages, counts and file.
    fake::type_line("\r");    // leave the title screen, past the empty first page
    fake::type_line("\r");    // the second page
    fake::type_line("\x1b");  // leave
    fake::type_line("x");     // at the exit prompt
    EXPECT_EQ(visit(door), 0);
    const std::string out = fake::state.line_out;
    const size_t title = at(out, "Dr. Jestram's Quillmark Database Door");
    const size_t version = at(out, "Door Version: 1.2");
    const size_t wait = at(out, "         Wait (hit [Enter])....        ");
    const size_t topic = at(out, "TOPIC: (TEST JOKES)");
    const size_t joke5 = at(out, "Joke 5 ");
    const size_t joke6 = at(out, "Joke 6 ");
    const size_t joke9 = at(out, "Joke 9 ");
    const size_t closing = at(out, "Dr. Jestram welcomes you back anytime!");
    ASSERT_NE(closing, std::string::npos);
    EXPECT_LT(title, version);
    EXPECT_LT(version, wait);
    EXPECT_LT(wait, topic);
    // the header and jokes 1 to 4 on the page after the empty one (joke 5
    // did not fit the page read ahead), then jokes 5 to 9
    EXPECT_LT(topic, at(out, "Joke 4 "));
    EXPECT_LT(at(out, "Joke 4 "), joke5);
    EXPECT_LT(joke5, joke6);
    EXPECT_LT(joke9, closing);
    EXPECT_FALSE(has(out, "Joke 10 "));  // read ahead, never drawn
    // read: every joke start the reading took after the skip (6 to 15)
    EXPECT_TRUE(has(out, "You read 10 jokes this session."));
    EXPECT_TRUE(has(out, "Total number read by all users at this installation: 50"));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 15            50 \r\n");
    EXPECT_TRUE(has(out.substr(closing), "Hit Enter key \x11\xC4\xD9 to exit."));
    // no prompt stood between the Wait line and the first text
    EXPECT_FALSE(has(out.substr(wait + 1, topic - wait), "Press [Enter]"));
}

TEST(Visit, AFileOfNothingButTopicHeadersStillWaitsForTheCaller) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    std::string topics;
    for (int i = 0; i < 5; ++i) topics += "-(TOPIC " + std::to_string(i) + ")\r\n";
    fake::write_file("grinbox.dat", topics + "=Joke 1\r\n");
    fake::type_line("\r");
    fake::type_line("\x1b");
    fake::type_line("\r");
    EXPECT_EQ(visit(door), 0);
    EXPECT_TRUE(has(fake::state.line_out, "Dr. Jestram welcomes you back anytime!"));
}

TEST(Visit, TheNextCallBeginsWhereThisOneStopped) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", numbered_jokes(1, 30, 3));
    fake::write_file("grinbox.ptr", " 12            0 \r\n");
    fake::type_line("\r");
    fake::type_line("\x1b");
    fake::type_line("\r");
    EXPECT_EQ(visit(door), 0);
    const std::string out = fake::state.line_out;
    // pages of five jokes: the pointer reached 12 on the page of jokes 11 to 15
    EXPECT_FALSE(has(out, "Joke 10 "));
    EXPECT_TRUE(has(out, "Joke 11 "));
    EXPECT_TRUE(has(out, "Joke 15 "));
    EXPECT_FALSE(has(out, "Joke 16 "));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 21            5 \r\n");
}

TEST(Visit, AfterTheLastPageTheFileStartsOver) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", numbered_jokes(1, 7, 3));
    fake::type_line("\r");  // title
    fake::type_line("\r");  // page 1 -> page 2, the last
    fake::type_line("\r");  // start over: the Wait line and page 1 again
    fake::type_line("\x1b");
    fake::type_line("\r");
    EXPECT_EQ(visit(door), 0);
    const std::string out = fake::state.line_out;
    const size_t second_wait = at(out, "Wait (hit [Enter])") == std::string::npos
                                   ? std::string::npos
                                   : out.find("Wait (hit [Enter])", at(out, "Wait (hit [Enter])") + 1);
    ASSERT_NE(second_wait, std::string::npos);
    EXPECT_LT(at(out, "Joke 7 "), second_wait);
    EXPECT_NE(out.find("Joke 1 ", second_wait), std::string::npos);
    // read: joke 7 in each pass (joke 6 broke the page the skip gathered)
    EXPECT_TRUE(has(out, "You read 2 jokes this session."));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 7             2 \r\n");
}

TEST(Visit, ATopicFirstFileOnOnePageIsShown) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", "-(ONLY JOKES)\r\n" + numbered_jokes(1, 2, 3));
    fake::type_line("\r");
    fake::type_line("\r");  // start over
    fake::type_line("\x1b");
    fake::type_line("\r");
    EXPECT_EQ(visit(door), 0);
    const std::string out = fake::state.line_out;
    const size_t first = at(out, "TOPIC: (ONLY JOKES)");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(at(out, "Joke 2 "), out.find("Wait (hit [Enter])", first));
    EXPECT_NE(out.find("TOPIC: (ONLY JOKES)", first + 1), std::string::npos);  // again after the start-over
}

TEST(Visit, AFileWithNoItemGoesToTheClosingScreen) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", "% nothing here\r\njust a body line\r\n-dash\r\n");
    fake::write_file("grinbox.ptr", " 5             9 \r\n");
    fake::type_line("\r");
    fake::type_line("\r");
    EXPECT_EQ(visit(door), 0);
    const std::string out = fake::state.line_out;
    EXPECT_FALSE(has(out, "Press [Enter] to continue, ESC to exit."));
    EXPECT_TRUE(has(out, "Dr. Jestram welcomes you back anytime!"));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 5             9 \r\n");  // no page drawn: untouched
}
