// Every way a call ends: one that drew a page keeps its counts, once,
// whatever ended it; one that drew none leaves the counter file untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "jokes/counters.h"
#include "platform/keyboard.h"
#include "tests/harness.h"

namespace {
const std::string BEFORE = " 12            100 \r\n";
// Pages of seven jokes: the skip to 12 ends on the page of jokes 8 to 14,
// whose end the start of joke 15 found; reading ahead counts the starts of
// jokes 16 to 22.
const std::string AFTER_ONE_PAGE = " 22            107 \r\n";

void install(const std::string& minutes = "60", const std::string& graphics = "GR") {
    fake::write_file("door.sys", door_sys(minutes, graphics));
    fake::write_file("grinbox.dat", numbered_jokes(1, 40, 2));
    fake::write_file("grinbox.ptr", BEFORE);
}

struct Ending {
    const char* name;
    const char* ended;             // as the call record names it
    std::function<void()> script;  // typed once the first page waits for its key
    std::string minutes = "60";
};
}  // namespace

TEST(Endings, EveryEndingAfterAPageSavesOnce) {
    const Ending endings[] = {
        {"ESC, then a key at the closing screen", "closing-screen",
         [] {
             fake::type_line("\x1b");
             fake::type_line("\r");
         }},
        {"ESC, then a hang-up at the closing screen", "closing-screen",
         [] {
             fake::type_line("\x1b");
             fake::type_carrier_drop();
         }},
        {"ESC, then idle at the closing screen", "closing-screen", [] { fake::type_line("\x1b"); }},
        {"a hang-up at a page", "hangup", [] { fake::type_carrier_drop(); }},
        {"SIGTERM at a page", "sigterm", [] { fake::type_call([] { fake::state.end_requested = true; }); }},
        {"idle at a page", "inactivity", [] {}},
        {"the time limit at a page", "time-limit", [] {}, "1"},
        {"Alt-H at a page", "alt-h", [] { fake::type_alt(SCAN_ALT_H); }},
        {"Alt-X at a page", "alt-x", [] { fake::type_alt(SCAN_ALT_X); }},
        {"F1 at a page, then a key", "f1",
         [] {
             fake::type_key(0, SCAN_F1);
             fake::type_line("\r");
         }},
        // a second closing screen: nothing added twice, nothing written again
        {"F1 at the closing screen, then a key", "closing-screen",
         [] {
             fake::type_line("\x1b");
             fake::type_key(0, SCAN_F1);
             fake::type_line("\r");
         }},
    };
    for (const Ending& e : endings) {
        Door& door = reset_door();
        install(e.minutes);
        fake::type_line("\r");  // the title screen
        e.script();
        EXPECT_EQ(visit(door), 0) << e.name;
        EXPECT_EQ(fake::read_file("grinbox.ptr"), AFTER_ONE_PAGE) << e.name;
        EXPECT_TRUE(fake::state.sysop_notices.empty()) << e.name;
        EXPECT_FALSE(fake::state.line_open) << e.name;
        ASSERT_EQ(fake::state.call_records.size(), 1u) << e.name;
        EXPECT_EQ(record_values(fake::state.call_records[0], "pages jokes pointer total saved ended exit"),
                  "1 7 22 107 yes " + std::string(e.ended) + " 0")
            << e.name << ": " << fake::state.call_records[0];
    }
}

TEST(Endings, NoPageDrawnLeavesTheFileUntouched) {
    const struct {
        const char* name;
        const char* ended;
        std::function<void()> script;
        std::vector<std::string> args = {"/door:DOOR.SYS"};
        std::string graphics = "GR";
    } endings[] = {
        {"ESC at the title screen", "esc-at-title",
         [] {
             fake::type_line("\x1b");
             fake::type_line("\r");
         }},
        {"a hang-up at the title screen", "hangup", [] { fake::type_carrier_drop(); }},
        {"SIGTERM at the title screen", "sigterm", [] { fake::type_call([] { fake::state.end_requested = true; }); }},
        {"F1 at the title screen", "f1",
         [] {
             fake::type_key(0, SCAN_F1);
             fake::type_line("\r");
         }},
        {"the help text",
         "help",
         [] {
             fake::type_key(' ');
             fake::type_line("\r");
         },
         {"/h", "/door:DOOR.SYS"}},
        {"the refusal", "refused-emulation", [] { fake::type_line("\r"); }, {"/door:DOOR.SYS"}, "NG"},
    };
    for (const auto& e : endings) {
        Door& door = reset_door();
        install("60", e.graphics);
        struct stat before;
        ASSERT_EQ(stat("grinbox.ptr", &before), 0);
        e.script();
        EXPECT_EQ(visit(door, e.args), 0) << e.name;
        struct stat after;
        ASSERT_EQ(stat("grinbox.ptr", &after), 0);
        // not even written again with the same bytes: the same inode, never renamed over
        EXPECT_EQ(after.st_ino, before.st_ino) << e.name;
        EXPECT_EQ(fake::read_file("grinbox.ptr"), BEFORE) << e.name;
        ASSERT_EQ(fake::state.call_records.size(), 1u) << e.name;
        const std::string& record = fake::state.call_records[0];
        EXPECT_EQ(record_values(record, "pages jokes ended exit"), "0 0 " + std::string(e.ended) + " 0")
            << e.name << ": " << record;
    }
}

TEST(Endings, TheClosingScreenSavesBeforeItWaitsAndShowsWhatTheFileHolds) {
    Door& door = reset_door();
    install();
    fake::type_line("\r");
    // the page's own save, then another node's on top of it while this caller reads
    fake::type_call([] {
        fake::call_at(fake::now() + 25, [] {
            EXPECT_EQ(fake::read_file("grinbox.ptr"), AFTER_ONE_PAGE);
            fake::write_file("grinbox.ptr", " 30            600 \r\n");
            fake::type_line("\x1b");
            fake::type_call([] { EXPECT_EQ(fake::read_file("grinbox.ptr"), " 22            600 \r\n"); });
            fake::type_carrier_drop();
        });
    });
    EXPECT_EQ(visit(door), 0);
    EXPECT_TRUE(has(fake::state.line_out, "Total number read by all users at this installation: 600"));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 22            600 \r\n");
}

// A door killed outright (SIGKILL: WWIV's socket modes, Synchronet after a
// hang-up, the OOM killer) runs no ending: the pages keep their counts as
// the door waits at them, the page reaching the caller first, at most a
// save a second, and nothing is added twice.
TEST(Endings, PagesAreSavedWhileTheDoorWaitsAtMostOnceASecond) {
    Door& door = reset_door();
    install();
    std::vector<std::string> seen;
    int pushes_before_save = -1;
    auto look = [&] {
        seen.push_back(fake::read_file("grinbox.ptr"));
        if (pushes_before_save < 0) pushes_before_save = fake::state.pushes;
    };
    fake::type_line("\r");  // the title screen
    fake::type_call([&] {
        look();  // the first page, drawn at once: its save waits until the call is a second old
        fake::call_at(fake::now() + 25, [&] {
            look();  // saved as the door waited at it
            fake::type_line("\r");
            fake::type_call(look);  // the second: not a second after the first's save
            fake::type_line("\r");
            fake::type_line("\x1b");
            fake::type_line("\r");
        });
    });
    EXPECT_EQ(visit(door), 0);
    // seven jokes a page: the pointer and the total move on by a page each time
    EXPECT_EQ(seen, (std::vector<std::string>{BEFORE, AFTER_ONE_PAGE, AFTER_ONE_PAGE}));
    EXPECT_GT(pushes_before_save, 0) << "the page waited for its save before going out";
    // the closing screen saves the third page
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 36            121 \r\n");
    EXPECT_TRUE(has(fake::state.line_out, "You read 21 jokes this session."));
    EXPECT_TRUE(fake::state.sysop_notices.empty());
}

// The record counts the pages a caller saw: the empty page before a file's
// first topic header, which the door goes past without waiting, is none.
TEST(Endings, PagesCountedAreThePagesSeen) {
    // two topics of short jokes: the first topic's page comes after an empty one
    const std::string two_topics =
        "% sample\r\n-(ANIMAL JOKES)\r\n=Why\r\nTo get.\r\n=A horse\r\nThe barman\r\n"
        "-(OFFICE JOKES)\r\n=My boss\r\nSo I went home.\r\n";
    const struct {
        const char* name;
        std::string jokes;
        int enters;  // at pages, before ESC
        const char* pages;
    } cases[] = {
        {"two topics, one page seen", two_topics, 0, "1"},
        {"two topics, both pages seen", two_topics, 1, "2"},
        {"jokes alone, one page seen", numbered_jokes(1, 40, 2), 0, "1"},
        {"jokes alone, three pages seen", numbered_jokes(1, 40, 2), 2, "3"},
    };
    for (const auto& c : cases) {
        Door& door = reset_door();
        fake::write_file("door.sys", door_sys("60", "GR"));
        fake::write_file("grinbox.dat", c.jokes);
        fake::type_line("\r");  // the title screen
        for (int i = 0; i < c.enters; ++i) fake::type_line("\r");
        fake::type_line("\x1b");
        fake::type_line("\r");
        EXPECT_EQ(visit(door), 0) << c.name;
        ASSERT_EQ(fake::state.call_records.size(), 1u) << c.name;
        EXPECT_EQ(record_values(fake::state.call_records[0], "pages"), c.pages) << c.name;
    }
}

// A caller streaming Enters leaves the door no idle moment: the saves still
// come, about one a second and no more, and the last at the end.
TEST(Endings, AStreamOfEntersSavesAboutOnceASecond) {
    Door& door = reset_door();
    fake::write_file("door.sys", door_sys("60", "GR"));
    fake::write_file("grinbox.dat", numbered_jokes(1, 4000, 2));
    fake::write_file("grinbox.ptr", BEFORE);
    std::vector<std::pair<int64_t, std::string>> writes;  // when the file changed, and to what
    fake::state.on_wait = [&] {
        const std::string now = fake::read_file("grinbox.ptr");
        if (writes.empty() || writes.back().second != now) writes.emplace_back(fake::now(), now);
    };
    fake::type_line("\r");
    // 600 pages over about 6 seconds: one Enter every 3 ticks, each already in
    // hand when the page before it is drawn
    const int64_t start = fake::now();
    for (int i = 0; i < 600; ++i) fake::line_at(start + 1 + i / 6, "\r");
    fake::line_at(start + 120, "\x1b");
    fake::line_at(start + 130, "\r");
    EXPECT_EQ(visit(door), 0);
    // the file before the call, then a save roughly every second of the stream
    ASSERT_GE(writes.size(), 5u);
    for (size_t i = 2; i < writes.size(); ++i)
        EXPECT_GE(writes[i].first - writes[i - 1].first, 18) << "saves closer than a second apart: " << i;
    EXPECT_LE(writes.size(), 10u);
}
