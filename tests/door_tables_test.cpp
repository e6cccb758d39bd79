#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "io/commands.h"
#include "io/kit.h"
#include "startup/door_tables.h"
#include "platform/keyboard.h"
#include "tests/kit_fixture.h"

TEST(DoorTables, ProperCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"JOHN O'NEIL-SMITH JR.", "John O'Neil-Smith Jr."},
        {"MCDONALD", "Mcdonald"},
        {"x", "X"},
        {"", ""},
        {"ann-", "Ann-"},
        {"a.b c", "A.B C"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(proper_case(in), out) << in;
}

TEST(DoorTables, BannerLabels) {
    const std::pair<const char*, const char*> emulations[] = {
        {"0", "(ASCII)"}, {"1", " (ANSI)"}, {"2", "  (AVT)"}, {"3", "  (AVT)"}, {"A", "  (AVT)"}, {"10", ""}, {"", ""},
    };
    for (auto [graphics, label] : emulations) {
        Door& door = reset_door();
        CallerRecord c;
        c.graphics = graphics;
        c.comm_port = "1";
        fill_door_tables(door.io.kit, c);
        const std::string& banner = door.io.kit.messages.banner;
        ASSERT_EQ(banner.size(), 80u);
        EXPECT_EQ(banner.substr(0, 15), " Gatewise v2.63");
        std::string expect_label = *label ? label : "       ";
        EXPECT_EQ(banner.substr(65, 7), expect_label) << graphics;
        EXPECT_EQ(banner.substr(73, 6), " (DOS)");
        EXPECT_EQ(banner[72], ' ');
        EXPECT_EQ(banner[79], ' ');
    }
}

// The caller's facts go in as the record has them.
TEST(DoorTables, CallersFactsAndTheStatusArea) {
    Door& door = reset_door();
    CallerRecord c;
    c.caller_name = "JANE DOE";
    c.connect_speed = "2400 Baud";
    c.comm_port = "1";
    c.graphics = "1";
    c.minutes_left = "30";
    fill_door_tables(door.io.kit, c);
    EXPECT_EQ(c.caller_name, "Jane Doe");  // capitalised in the record, then copied
    const CallerFacts& f = door.io.kit.caller;
    EXPECT_EQ(f.name, c.caller_name);
    EXPECT_EQ(f.location, c.caller_location);
    EXPECT_EQ(f.connect_speed, c.connect_speed);
    EXPECT_EQ(f.port, 1);
    EXPECT_EQ(f.emulation, 1);
    EXPECT_EQ(f.minutes, 30);
    EXPECT_EQ(door.io.kit.settings.status_attr, 16 * 1 + 11);  // light cyan on blue
    EXPECT_TRUE(door.io.kit.settings.status_line_on);

    CallerRecord local = c;
    local.comm_port = "0";
    fill_door_tables(door.io.kit, local);
    EXPECT_FALSE(door.io.kit.settings.status_line_on);
    local.comm_port = "";  // not "0": the status area stays on
    fill_door_tables(door.io.kit, local);
    EXPECT_TRUE(door.io.kit.settings.status_line_on);
}

// The port, the emulation and the minutes are the record's texts read as
// numbers, odd texts as the door has always read them; only the text "0"
// makes a local run without a status area.
TEST(DoorTables, TheCallersNumbersAreItsTextsRead) {
    const struct {
        const char *port, *graphics, *minutes;
        int16_t port_number, emulation;
        int32_t minutes_number;
        bool status_line_on;
    } cases[] = {
        {"1", "1", "30", 1, 1, 30, 1},
        {"00", "2x", "&H10", 0, 2, 16, 1},  // port 0 but not the text "0": the status area stays
        {" 3", "A", "99999999999", 3, 0, INT32_MAX, 1},
        {"70000", "-1", " -5 min", 4464, -1, -5, 1},  // a port past 16 bits keeps its low ones
        {"0", "", "", 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        Door& door = reset_door();
        CallerRecord c;
        c.comm_port = k.port;
        c.graphics = k.graphics;
        c.minutes_left = k.minutes;
        fill_door_tables(door.io.kit, c);
        EXPECT_EQ(door.io.kit.caller.port, k.port_number) << k.port;
        EXPECT_EQ(door.io.kit.caller.emulation, k.emulation) << k.graphics;
        EXPECT_EQ(door.io.kit.caller.minutes, k.minutes_number) << k.minutes;
        EXPECT_EQ(door.io.kit.settings.status_line_on, k.status_line_on) << k.port;
    }
}

// The door's words where they show, those no other test checks whole: the
// status row's notices while the door waits after them, its minutes field in
// chat, and the sysop's note on the local screen while the shell runs. Every
// other text is checked exactly by the test of the step that shows it (chat,
// inactivity, the time limit, the shell's words to the caller, the status
// area).
TEST(DoorTables, NoticesAndTheShellNoteShowAsWritten) {
    const struct {
        const char* what;
        std::function<void()> cause;  // a tick after the door opened
        int row;
        std::string text;  // the row's text from column 1, the rest blank
    } cases[] = {
        {"the sysop's Alt-H", [] { fake::key_at(fake::now() + 1, 0, SCAN_ALT_H, true); }, 25,
         std::string(32, ' ') + " Hanging Up..."},
        {"a lost carrier", [] { fake::carrier_drop_at(fake::now() + 1); }, 25,
         std::string(23, ' ') + "No Carrier, Communication Lost."},
    };
    for (const auto& c : cases) {
        Door& door = reset_door();
        open_test_door(door);
        c.cause();
        std::string seen;
        fake::call_at(fake::now() + 6, [&] { seen = fake::screen_row(c.row); });  // within the notice's wait
        run_door([&] {
            for (int i = 0; i < 3; ++i) door_get_key(door.io);
        });
        std::string expected = c.text;
        expected.resize(80, ' ');
        EXPECT_EQ(seen, expected) << c.what;
    }

    Door& door = reset_door();
    open_test_door(door);
    std::string field;
    fake::key_at(5, 0, SCAN_ALT_C, true);
    fake::call_at(200, [&] { field = fake::screen_row(25).substr(71, 9); });
    fake::key_at(400, 27);
    fake::key_at(410, 'z');
    door_get_key(door.io);
    EXPECT_EQ(field, " Paused  ");  // its tenth character would be past the screen's edge

    reset_door();
    open_test_door(door);
    fake::key_at(1, 0, SCAN_ALT_J, true);
    fake::key_at(2, 'k');
    door_get_key(door.io);
    // the line end first, then the note from the window's top left
    const std::string note[] = {"", "Sysop DOS Shell Function:", "", "Type EXIT to return to door"};
    for (int r = 1; r <= 4; ++r) {
        std::string expected = note[r - 1];
        expected.resize(80, ' ');
        EXPECT_EQ(fake::screen_row(r), expected) << "row " << r;
    }
}
