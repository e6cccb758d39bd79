#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jokes/counters.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "tests/harness.h"

namespace {
using Page = std::vector<std::string>;

Page lines(const std::string& name, int from, int to) {
    Page p;
    for (int i = from; i <= to; ++i) p.push_back(name + " " + std::to_string(i));
    return p;
}

Page operator+(Page a, const Page& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Page SEP = {" "};

Page shown_page(const JokeReader& reader) {
    const PageBuffer& b = reader.pages[reader.state.shown];
    EXPECT_LE(b.count, PAGE_LINES);
    Page p;
    for (int i = 0; i < b.count && i < PAGE_LINES; ++i) p.push_back(std::string(b.slots[size_t(i)].view()));
    return p;
}

// The pages of one pass from the saved pointer, in the order the browsing
// loop draws them (empty ones included), without drawing.
std::vector<Page> one_pass(JokeReader& reader, const std::string& file, int16_t pointer) {
    fake::write_file("grinbox.dat", file);
    EXPECT_TRUE(joke_file_open(reader.file, "grinbox.dat"));
    reader.counters.joke_pointer = pointer;
    reset_page_buffers(reader);
    reader.state.at_end = false;
    skip_to_saved_position(reader);
    settle_after_skip(reader);
    std::vector<Page> pages;
    for (int guard = 0; guard < 10000; ++guard) {
        pages.push_back(shown_page(reader));
        const AfterPage next = page_drawn(reader);
        if (next == AfterPage::FILE_DONE) break;
        if (next == AfterPage::READ_AHEAD) gather_page(reader);
    }
    close_joke_file(reader.file);
    return pages;
}
}  // namespace

TEST(Pages, BoundariesKeepJokesWhole) {
    Door& door = reset_door();
    struct Case {
        const char* what;
        std::string file;
        std::vector<Page> pages;
    } cases[] = {
        {"19 lines, then a joke: its separator and first line break the page",
         joke("a", 19) + joke("b", 2),
         {lines("a", 1, 19), lines("b", 1, 2)}},
        {"20 lines, then a joke: no separator, the joke begins the next page",
         joke("a", 20) + joke("b", 1),
         {lines("a", 1, 20), lines("b", 1, 1)}},
        {"a joke from line 12 that does not fit moves whole, without its separator",
         joke("a", 10) + joke("b", 10) + joke("c", 3),
         {lines("a", 1, 10), lines("b", 1, 10) + SEP + lines("c", 1, 3)}},
        {"a 25-line joke at the top goes on at the top of the next page",
         joke("a", 25) + joke("b", 1),
         {lines("a", 1, 20), lines("a", 21, 25) + SEP + lines("b", 1, 1)}},
        {"a topic header at line 8 ends the page there",
         joke("a", 4) + joke("b", 3) + "-(B JOKES)\r\n" + joke("c", 2),
         {lines("a", 1, 4) + SEP + lines("b", 1, 3), Page{"TOPIC: (B JOKES)"} + SEP + lines("c", 1, 2)}},
        {"comments, blanks, '=' alone and dash lines",
         "% top\r\n- dropped while seeking\r\n\r\n=one\r\n  % inside\r\n\r\n=\r\nafter bare =\r\n-(lower jokes)\r\n",
         {{"one", "after bare =", "-(lower jokes)"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(one_pass(door.reader, c.file, 0), c.pages) << c.what;
}

TEST(Pages, FirstItemATopicHeaderLeavesAnEmptyFirstPage) {
    Door& door = reset_door();
    // the read-ahead page runs to 20 lines without a break, then is trimmed
    // back to its last whole joke
    const std::string file = "-(ANIMAL JOKES)\r\n" + joke("a", 5) + joke("b", 8) + joke("c", 6) + joke("d", 1);
    std::vector<Page> pages = one_pass(door.reader, file, 0);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], Page{});
    EXPECT_EQ(pages[1], Page{"TOPIC: (ANIMAL JOKES)"} + SEP + lines("a", 1, 5) + SEP + lines("b", 1, 8));
    EXPECT_EQ(pages[2], lines("c", 1, 6) + SEP + lines("d", 1, 1));
}

TEST(Pages, ReadAheadOverflowLosesNoLine) {
    Door& door = reset_door();
    // an item beginning at line 19 of the page read ahead: its first line has no slot
    std::string file = "-(T JOKES)\r\n" + joke("a", 17) + joke("b", 2);
    std::vector<Page> pages = one_pass(door.reader, file, 0);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1], Page{"TOPIC: (T JOKES)"} + SEP + lines("a", 1, 17));
    EXPECT_EQ(pages[2], lines("b", 1, 2));
    // ... and when that line is the file's last
    pages = one_pass(door.reader, "-(T JOKES)\r\n" + joke("a", 17) + joke("b", 1), 0);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2], lines("b", 1, 1));
    // a topic header met on the page read ahead begins a page of its own
    pages = one_pass(door.reader, "-(T JOKES)\r\n" + joke("a", 3) + "-(U JOKES)\r\n" + joke("b", 2), 0);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1], Page{"TOPIC: (T JOKES)"} + SEP + lines("a", 1, 3));
    EXPECT_EQ(pages[2], Page{"TOPIC: (U JOKES)"} + SEP + lines("b", 1, 2));
    pages = one_pass(door.reader, "-(T JOKES)\r\n" + joke("a", 3) + "-(U JOKES)\r\n", 0);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2], Page{"TOPIC: (U JOKES)"});
}

TEST(Pages, EveryLineOnceAndNoPageOverTwenty) {
    Door& door = reset_door();
    // many shapes of file: every line of every joke is drawn once, in order
    // (a joke comes first or right after the first header, so the skip to
    // pointer 0 stops on the first page)
    uint32_t seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int round = 0; round < 300; ++round) {
        std::string file;
        Page expected;
        const int items = 1 + next(12);
        for (int i = 0; i < items; ++i) {
            const std::string name = "j" + std::to_string(i);
            if ((i == 0 && round % 2 == 0) || (i > 1 && next(4) == 0)) {
                file += "-(" + name + " JOKES)\r\n";
                expected.push_back("TOPIC: (" + name + " JOKES)");
            } else {
                const int n = 1 + next(next(3) == 0 ? 30 : 8);
                file += joke(name, n);
                expected = expected + lines(name, 1, n);
            }
        }
        Page drawn;
        for (const Page& p : one_pass(door.reader, file, 0)) {
            EXPECT_LE(p.size(), size_t(PAGE_LINES));
            for (const std::string& l : p)
                if (l != " ") drawn.push_back(l);
        }
        EXPECT_EQ(drawn, expected) << file;
    }
}

TEST(Pages, SkipToTheSavedPositionAndWhatCountsAsRead) {
    Door& door = reset_door();
    // twelve 3-line jokes: a page holds five of them
    std::string file;
    for (int i = 1; i <= 12; ++i) file += joke("j" + std::to_string(i), 3);
    fake::write_file("grinbox.dat", file);
    ASSERT_TRUE(joke_file_open(door.reader.file, "grinbox.dat"));
    door.reader.counters.joke_pointer = 7;
    reset_page_buffers(door.reader);
    skip_to_saved_position(door.reader);
    // the first page drawn is the one during whose gathering the pointer reached 7
    EXPECT_EQ(shown_page(door.reader).front(), "j6 1");
    EXPECT_EQ(door.reader.counters.joke_pointer, 11);  // j11 broke that page
    EXPECT_TRUE(door.reader.counters.counting_on);
    EXPECT_EQ(door.reader.counters.jokes_read, 0.0f);
    close_joke_file(door.reader.file);

    // ESC on the first page: the pointer counts that page, the page read ahead
    // and the joke that broke it; only the read-ahead is read
    reset_door();
    file.clear();
    for (int i = 1; i <= 16; ++i) file += joke("j" + std::to_string(i), 3);
    fake::write_file("grinbox.dat", file);
    ASSERT_TRUE(joke_file_open(door.reader.file, "grinbox.dat"));
    reset_page_buffers(door.reader);
    skip_to_saved_position(door.reader);  // pointer 0: one page, j1 to j5, j6 broke it
    EXPECT_EQ(door.reader.counters.joke_pointer, 6);
    door.reader.state.same = door.reader.state.shown == door.reader.state.filling;
    door.reader.state.shown = door.reader.state.filling;
    gather_page(door.reader);  // read ahead: j6 to j10, j11 breaks it
    EXPECT_EQ(door.reader.counters.joke_pointer, 11);
    EXPECT_EQ(door.reader.counters.jokes_read, 5.0f);
    close_joke_file(door.reader.file);
}

TEST(Pages, SavedPointerPastTheEndOrBelowOne) {
    Door& door = reset_door();
    const std::string file = joke("a", 3) + joke("b", 3);
    // below 1: the first page
    EXPECT_EQ(one_pass(door.reader, file, -5), (std::vector<Page>{lines("a", 1, 3) + SEP + lines("b", 1, 3)}));
    // past the end: the page gathered up to the end is drawn
    EXPECT_EQ(one_pass(door.reader, file, 300), (std::vector<Page>{lines("a", 1, 3) + SEP + lines("b", 1, 3)}));
    // a topic first and one page in all: that page, not the empty buffer
    EXPECT_EQ(one_pass(door.reader, "-(X JOKES)\r\n" + file, 0),
              (std::vector<Page>{Page{"TOPIC: (X JOKES)"} + SEP + lines("a", 1, 3) + SEP + lines("b", 1, 3)}));
    // no item at all: nothing is gathered
    EXPECT_EQ(one_pass(door.reader, "% only\r\nbody\r\n-dash\r\n", 0), (std::vector<Page>{Page{}}));
    EXPECT_TRUE(door.reader.state.at_end);
}

TEST(Pages, MoreJokesThanThePointerHoldsStillReadToTheEnd) {
    Door& door = reset_door();
    std::string file;
    for (int i = 1; i <= 32800; ++i) file += "=j" + std::to_string(i) + "\r\n";
    std::vector<Page> pages = one_pass(door.reader, file, 32767);
    EXPECT_EQ(door.reader.counters.joke_pointer, 32767);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().back(), "j32800");
}

TEST(Pages, TheBundledSampleReadsWhole) {
    Door& door = reset_door();
    std::ifstream f(std::string(GRINBOX_DATA_DIR) + "/grinbox.dat", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample.empty());
    EXPECT_EQ(sample.find('\n'), sample.find("\r\n") + 1);  // CR LF line ends
    int jokes = 0, topics = 0, lines = 0;
    for (const Page& p : one_pass(door.reader, sample, 0)) {
        EXPECT_LE(p.size(), size_t(PAGE_LINES));
        for (const std::string& l : p) {
            EXPECT_LE(l.size(), 80u);
            topics += l.rfind("TOPIC: (", 0) == 0;
            lines += l != " ";
        }
    }
    for (size_t i = 0; (i = sample.find("\r\n=", i)) != std::string::npos; ++i) ++jokes;
    EXPECT_EQ(topics, 6);
    EXPECT_GE(jokes, 40);
    EXPECT_EQ(door.reader.counters.joke_pointer, jokes);
    EXPECT_EQ(lines, topics + 2 * jokes);  // each sample joke is two lines
}
