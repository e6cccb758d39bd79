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

TEST(DoorTables, MessagesAndOptionsAsTabled) {
    reset_door();
    CallerRecord c;
    c.caller_name = "JANE DOE";
    c.caller_location = "";
    c.connect_speed = "2400 Baud";
    c.comm_port = "1";
    c.graphics = "1";
    c.minutes_left = "30";
    fill_door_tables(c);
    const std::string crlf = "\r\n";
    const std::string expect[38] = {
        "",
        "\f" + crlf + crlf + "Sysop Chat Mode Entered...",
        "\xFE ESC to End Chat Mode" + crlf,
        crlf + "Hello Jane Doe, this is the Sysop." + crlf,
        "",
        "",
        crlf + crlf + "Sysop Chat Mode Ended." + crlf,
        crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.",
        crlf + "**** User inactivity timeout, Hanging Up...",
        "ERROR: ",
        "\fPress S to Stop or P to Pause" + crlf,
        "\fPress P to Pause" + crlf,
        "P",
        "S",
        " Hanging Up...",
        "No Carrier, Communication Lost.",
        crlf + crlf + "Data file not found." + crlf,
        "  Returning to BBS...",
        "Exceeded  ",
        crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf,
        "More Y/n? ",
        "Y",
        "N",
        std::string(12, '\b'),
        door_messages[24],  // the banner: checked above
        " Paused   ",
        crlf + "The Sysop has shelled to DOS...",
        "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door",
        crlf + "The Sysop has Returned from DOS, Thanks for Waiting!",
        crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf,
        "Jane Doe",
        "",
        "2400 Baud",
        "1",
        "1",
        "30",
        "Local Mode",
        " min. ",
    };
    for (int n = 1; n <= 37; ++n) EXPECT_EQ(door_messages[n], expect[n]) << "message " << n;
    const int16_t options[21] = {0, 55, 15, 120, 18, 72, 23, 1, 27, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42, 1, 1};
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(door_settings[n], options[n]) << "option " << n;
    EXPECT_EQ(c.caller_name, "Jane Doe");

    CallerRecord local = c;
    local.comm_port = "0";
    fill_door_tables(local);
    EXPECT_EQ(door_settings[opt::status_line_on], 0);
    local.comm_port = "";  // not "0": the status area stays on
    fill_door_tables(local);
    EXPECT_EQ(door_settings[opt::status_line_on], 1);
}
