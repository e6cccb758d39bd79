#include <gtest/gtest.h>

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
        reset_door();
        CallerRecord c;
        c.graphics = graphics;
        c.comm_port = "1";
        fill_door_tables(c);
        const std::string& banner = door_messages[24];
        ASSERT_EQ(banner.size(), 80u);
        EXPECT_EQ(banner.substr(0, 15), " Gatewise v2.63");
        std::string expect_label = *label ? label : "       ";
        EXPECT_EQ(banner.substr(65, 7), expect_label) << graphics;
        EXPECT_EQ(banner.substr(73, 6), " (DOS)");
        EXPECT_EQ(banner[72], ' ');
        EXPECT_EQ(banner[79], ' ');
    }
    EXPECT_EQ(multitasker_label(1), " (WIN)");
    EXPECT_EQ(multitasker_label(5), "(OS/2)");
    EXPECT_EQ(multitasker_label(9), " (DOS)");
}

// The door's own words, exactly; the caller's facts go in as the record has them.
TEST(DoorTables, MessagesHoldTheDoorsTextsAndTheCallersFacts) {
    reset_door();
    CallerRecord c;
    c.caller_name = "JANE DOE";
    c.connect_speed = "2400 Baud";
    c.comm_port = "1";
    c.graphics = "1";
    c.minutes_left = "30";
    fill_door_tables(c);
    const std::string crlf = "\r\n";
    const std::pair<int, std::string> texts[] = {
        {1, "\f" + crlf + crlf + "Sysop Chat Mode Entered..."},
        {2, "\xFE ESC to End Chat Mode" + crlf},
        {3, crlf + "Hello Jane Doe, this is the Sysop." + crlf},
        {4, ""},
        {5, ""},
        {6, crlf + crlf + "Sysop Chat Mode Ended." + crlf},
        {7, crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds."},
        {8, crlf + "**** User inactivity timeout, Hanging Up..."},
        {9, "ERROR: "},
        {10, "\fPress S to Stop or P to Pause" + crlf},
        {11, "\fPress P to Pause" + crlf},
        {12, "P"},
        {13, "S"},
        {14, " Hanging Up..."},
        {15, "No Carrier, Communication Lost."},
        {16, crlf + crlf + "Data file not found." + crlf},
        {17, "  Returning to BBS..."},
        {18, "Exceeded  "},
        {19, crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf},
        {20, "More Y/n? "},
        {21, "Y"},
        {22, "N"},
        {23, std::string(12, '\b')},
        {25, " Paused   "},
        {26, crlf + "The Sysop has shelled to DOS..."},
        {27, "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door"},
        {28, crlf + "The Sysop has Returned from DOS, Thanks for Waiting!"},
        {29, crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf},
        {36, "Local Mode"},
        {37, " min. "},
    };
    for (const auto& [n, text] : texts) EXPECT_EQ(door_messages[n], text) << "message " << n;
    EXPECT_EQ(c.caller_name, "Jane Doe");  // capitalised in the record, then copied
    const std::string facts[] = {c.caller_name, c.caller_location, c.connect_speed, c.comm_port, c.graphics,
                                 c.minutes_left};
    for (int n = 30; n <= 35; ++n) EXPECT_EQ(door_messages[n], facts[n - 30]) << "message " << n;
    EXPECT_EQ(door_settings[opt::status_attr], 16 * 1 + 11);  // light cyan on blue
    EXPECT_EQ(door_settings[opt::status_line_on], 1);

    CallerRecord local = c;
    local.comm_port = "0";
    fill_door_tables(local);
    EXPECT_EQ(door_settings[opt::status_line_on], 0);
    local.comm_port = "";  // not "0": the status area stays on
    fill_door_tables(local);
    EXPECT_EQ(door_settings[opt::status_line_on], 1);
}
