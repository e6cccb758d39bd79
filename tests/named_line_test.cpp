// A line the sysop named is the caller's, whatever the drop file says.
#include <gtest/gtest.h>

#include <map>

#include "io/kit.h"
#include "startup/caller.h"
#include "tests/harness.h"

namespace {

const char* jokes = "-(TEST JOKES)\r\n=One\r\n=Two\r\n";

// count lines of "x", with the given lines set
std::string drop_file(int count, const std::map<int, std::string>& set) {
    std::string s;
    for (int n = 1; n <= count; ++n) {
        auto it = set.find(n);
        s += (it == set.end() ? std::string("x") : it->second) + "\r\n";
    }
    return s;
}

struct LocalDropFile {
    const char* name;
    const char* file;  // empty: none written
    std::string content;
    std::vector<std::string> args;
};

void PrintTo(const LocalDropFile& c, std::ostream* os) { *os << c.name; }

class NamedLine : public testing::TestWithParam<LocalDropFile> {};

// Each of these says "local"; with the sysop's line named the call is remote
// on it: port 1, the status area, the page prompt of a remote call, and the
// end returns to the BBS instead of clearing a local screen.
TEST_P(NamedLine, MakesADropFileThatSaysLocalARemoteCall) {
    const LocalDropFile& c = GetParam();
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "line named" : "no line named");
        Door& door = reset_door();
        fake::write_file("grinbox.dat", jokes);
        if (*c.file) fake::write_file(c.file, c.content);
        fake::state.line_named = named;
        fake::type_key(27);  // ESC on the title screen, from the sysop's side
        fake::type_key(13);  // a key at the closing screen
        EXPECT_EQ(visit(door, c.args), 0);
        ASSERT_TRUE(fake::state.sysop_messages.empty()) << fake::state.sysop_messages[0];
        EXPECT_EQ(fake::state.port, named ? 1 : 0);
        EXPECT_EQ(door.io.link.local_mode, !named);
        EXPECT_EQ(door.command.remote_mode, named);
        EXPECT_EQ(door.io.kit.settings.status_line_on, named);
        EXPECT_EQ(fake::state.line_out.find("Dr. Jestram") != std::string::npos, named);
        EXPECT_EQ(fake::screen_row(25).find("Returning to BBS") != std::string::npos, named);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LocalDropFiles, NamedLine,
    testing::Values(
        LocalDropFile{
            "DoorSysCom0", "door.sys", drop_file(20, {{1, "COM0:"}, {19, "30"}, {20, "GR"}}), {"/door:door.sys"}},
        LocalDropFile{
            "DorinfoCom0", "dorinfo1.def", drop_file(12, {{4, "COM0"}, {10, "1"}, {12, "30"}}), {"/door:dorinfo1.def"}},
        LocalDropFile{
            "ChainTxtPort0", "chain.txt", drop_file(21, {{14, "1"}, {16, "1800"}, {21, "0"}}), {"/door:chain.txt"}},
        LocalDropFile{"InfoBbsLocalFlag",
                      "info.bbs",
                      drop_file(9, {{3, "1"}, {5, "TRUE"}, {7, "30"}, {8, "TRUE"}}),
                      {"/door:info.bbs"}},
        LocalDropFile{"CallinfoLocal",
                      "callinfo.bbs",
                      drop_file(29, {{2, "4"}, {5, "30"}, {6, "COLOR"}, {28, "LOCAL"}, {29, "COM1"}}),
                      {"/door:callinfo.bbs"}},
        LocalDropFile{"EmptyDoorSwitch", "", "", {"/door:"}}, LocalDropFile{"NoDropFileAtAll", "", "", {}}),
    [](const testing::TestParamInfo<LocalDropFile>& p) { return std::string(p.param.name); });

TEST(NamedLine, KeepsThePortADropFileNames) {
    Door& door = reset_door();
    fake::write_file("grinbox.dat", jokes);
    fake::write_file("door.sys", drop_file(20, {{1, "COM2:"}, {19, "30"}, {20, "GR"}}));
    fake::state.line_named = true;
    fake::type_key(27);
    fake::type_key(13);
    EXPECT_EQ(visit(door, {"/door:door.sys"}), 0);
    EXPECT_EQ(fake::state.port, 2);
}

}  // namespace
