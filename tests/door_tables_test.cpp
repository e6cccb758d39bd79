#include <gtest/gtest.h>

#include <cstdint>

#include "io/kit.h"
#include "startup/door_tables.h"
#include "tests/harness.h"

TEST(DoorTables, ProperCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"JOHN O'NEIL-SMITH JR.", "John O'Neil-Smith Jr."}, {"MCDONALD", "Mcdonald"}, {"x", "X"},
        {"", ""}, {"ann-", "Ann-"}, {"a.b c", "A.B C"},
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

// The door's own words, exactly; the caller's facts go in as the record has them.
TEST(DoorTables, MessagesHoldTheDoorsTextsAndTheCallersFacts) {
    Door& door = reset_door();
    CallerRecord c;
    c.caller_name = "JANE DOE";
    c.connect_speed = "2400 Baud";
    c.comm_port = "1";
    c.graphics = "1";
    c.minutes_left = "30";
    fill_door_tables(door.io.kit, c);
    const std::string crlf = "\r\n";
    const struct {
        int number;
        std::string DoorMessages::*message;
        std::string text;
    } texts[] = {
        {1, &DoorMessages::chat_entered, "\f" + crlf + crlf + "Sysop Chat Mode Entered..."},
        {2, &DoorMessages::chat_end_key, "\xFE ESC to End Chat Mode" + crlf},
        {3, &DoorMessages::chat_hello, crlf + "Hello Jane Doe, this is the Sysop." + crlf},
        {4, &DoorMessages::sysop_typing, ""},
        {5, &DoorMessages::caller_typing, ""},
        {6, &DoorMessages::chat_ended, crlf + crlf + "Sysop Chat Mode Ended." + crlf},
        {7, &DoorMessages::idle_warning, crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds."},
        {8, &DoorMessages::idle_hang_up, crlf + "**** User inactivity timeout, Hanging Up..."},
        {9, &DoorMessages::error_prefix, "ERROR: "},
        {10, &DoorMessages::stop_or_pause, "\fPress S to Stop or P to Pause" + crlf},
        {11, &DoorMessages::pause_only, "\fPress P to Pause" + crlf},
        {12, &DoorMessages::pause_key, "P"},
        {13, &DoorMessages::stop_key, "S"},
        {14, &DoorMessages::hanging_up, " Hanging Up..."},
        {15, &DoorMessages::no_carrier, "No Carrier, Communication Lost."},
        {16, &DoorMessages::no_data_file, crlf + crlf + "Data file not found." + crlf},
        {17, &DoorMessages::returning, "  Returning to BBS..."},
        {18, &DoorMessages::exceeded, "Exceeded  "},
        {19, &DoorMessages::time_limit, crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf},
        {20, &DoorMessages::more_prompt, "More Y/n? "},
        {21, &DoorMessages::yes_key, "Y"},
        {22, &DoorMessages::no_key, "N"},
        {23, &DoorMessages::more_rub_out, std::string(12, '\b')},
        {25, &DoorMessages::paused, " Paused   "},
        {26, &DoorMessages::shelled, crlf + "The Sysop has shelled to DOS..."},
        {27, &DoorMessages::shell_note, "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door"},
        {28, &DoorMessages::shell_back, crlf + "The Sysop has Returned from DOS, Thanks for Waiting!"},
        {29, &DoorMessages::low_time, crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf},
        {36, &DoorMessages::local_mode, "Local Mode"},
        {37, &DoorMessages::minutes_unit, " min. "},
    };
    for (const auto& t : texts) EXPECT_EQ(door.io.kit.messages.*t.message, t.text) << "message " << t.number;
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
