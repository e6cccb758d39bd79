// Each recipe's drop file as its BBS writes it, at the path the recipe
// names, with the line the recipe names (--line=stdio): the whole visit, in
// the caller's emulation and with the time the door can hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/harness.h"

namespace {

std::string lines(std::initializer_list<const char*> ls, const char* end) {
    std::string s;
    for (const char* l : ls) s += std::string(l) + end;
    return s;
}

// DOOR.SYS's 52 lines, with the port of line 1 and the minutes of line 19.
std::string door_sys_52(const char* port, const char* minutes) {
    std::string s = std::string(port) + "\r\n38400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nJoe Caller\r\nHere\r\n";
    for (int n = 12; n <= 18; ++n) s += "1\r\n";
    s += std::string(minutes) + "\r\nGR\r\n";
    for (int n = 21; n <= 52; ++n) s += "\r\n";
    return s;
}

struct Recipe {
    const char* bbs;
    const char* path;  // as the recipe's /door: names it, under the BBS's directory
    std::string content;
    const char* allowed;  // the minutes the call record shows
    bool told;            // the sysop's log names a field taken otherwise
};

}  // namespace

TEST(BbsRecipes, EachBbsDropFileGivesTheWholeVisit) {
    // clang-format off
    const Recipe recipes[] = {
        // Maximus writes the emulation as a word on DOOR32.SYS line 10; its
        // recipe reads DOOR.SYS from the node's directory
        {"Maximus, DOOR32.SYS", "node01/door32.sys",
         lines({"0", "0", "38400", "Maximus 3.04", "1", "Joe Caller", "Joe", "100", "60", "ANSI", "1"}, "\r\n"), "60", false},
        {"Maximus, DOOR.SYS", "node01/door.sys", door_sys_52("COM0:", "60"), "60", false},
        {"Envy", "tmp/1/door32.sys",
         lines({"0", "0", "38400", "Envy", "1", "Joe Caller", "Joe", "10", "60", "1", "1"}, "\n"), "60", false},
        {"Talisman", "temp/1/door32.sys",
         lines({"0", "0", "38400", "Talisman", "1", "Joe Caller", "Joe", "10", "60", "1", "1"}, "\n"), "60", false},
        // sysops' unlimited time: Synchronet clamps at 32767, ENiGMA½ at 546,
        // a BBS that does not writes what it holds
        {"Synchronet, a sysop", "node1/DOOR32.SYS",
         lines({"0", "0", "38400", "Synchronet BBS for Linux Version 3.20", "1", "Sysop", "Sysop", "99", "32767", "1", "1"},
               "\n"), "32767", false},
        {"ENiGMA½, a sysop", "node1/door32.sys",
         lines({"2", "-1", "38400", "ENiGMA-BBS 0.5", "1", "Sysop", "Sysop", "255", "546", "1", "1"}, "\r\n"), "546", false},
        {"DOOR.SYS of an unlimited caller", "node1/door.sys", door_sys_52("COM1:", "1000000"), "32767", true},
        {"DOOR32.SYS of an unlimited caller", "node1/door32.sys",
         lines({"0", "0", "38400", "Some BBS", "1", "Sysop", "Sysop", "255", "2147483647", "1", "1"}, "\n"), "32767", true},
    };
    // clang-format on
    for (const Recipe& r : recipes) {
        Door& door = reset_door();
        std::filesystem::create_directories(std::filesystem::path(r.path).parent_path());
        fake::write_file(r.path, r.content);
        fake::write_file("grinbox.dat", numbered_jokes(1, 40, 2));
        fake::state.line_named = true;  // --line=stdio
        fake::type_line("\r");          // the title
        fake::type_line("\x1b");        // a page
        fake::type_line("\r");          // the closing screen
        EXPECT_EQ(visit(door, {"/door:" + fake::directory() + "/" + r.path}), 0) << r.bbs;
        EXPECT_TRUE(fake::state.sysop_messages.empty()) << r.bbs;
        EXPECT_TRUE(has(fake::state.line_out, "Press [Enter] to continue, ESC to exit.")) << r.bbs;
        ASSERT_EQ(fake::state.call_records.size(), 1u) << r.bbs;
        const std::string& record = fake::state.call_records[0];
        EXPECT_EQ(record_values(record, "emulation allowed pages ended"),
                  "ansi " + std::string(r.allowed) + " 1 closing-screen")
            << r.bbs << ": " << record;
        EXPECT_EQ(fake::state.sysop_notices.size(), r.told ? 1u : 0u) << r.bbs;
    }
}
