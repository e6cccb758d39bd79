/*
 * Checks how a command tail is split into a port, a drop file path and what is left over, and how
 * separate arguments become one tail. Each table row is parsed on a freshly reset door, so the
 * port or path of one row can't pass for the result of the next.
 */
#include <gtest/gtest.h>

#include "startup/caller.h"
#include "startup/door_main.h"
#include "tests/harness.h"

struct CommandCase {
    const char* tail;
    // What stays once the switches are cut out. "/door:" takes all that follows it: "/door:x.sys
    // /?" leaves nothing here, while "/? /door:dorinfo1.def" leaves "/? ".
    const char* expect_tail;
    const char* expect_path;
    // Compared as text: "01" becomes "1", but "/com:" gives "" and "/com:7x" gives "7x".
    const char* expect_port;
    bool expect_remote;  // a drop file named: a remote call
};

// The switches are found in any case; the path keeps the case it was given
// in, since on Linux another case is another file.
TEST(CommandLine, SwitchesAreCutOutOfTheTail) {
    const CommandCase cases[] = {
        {"", "", "", "0", false},
        {"   ", "", "", "0", false},
        {"/com:3", "", "", "3", false},
        {"/COM:01 /door:c:\\bbs\\door.sys", " ", "c:\\bbs\\door.sys", "1", true},
        {"/com:2", "", "", "2", false},
        {"/door:", "", "", "0", false},
        {"/door:   ", "", "", "0", false},
        {"/door:x.sys /?", "", "x.sys /?", "0", true},
        {"/H", "/h", "", "0", false},
        {"/? /door:dorinfo1.def", "/? ", "dorinfo1.def", "0", true},
        {"  /com:1", "", "", "1", false},
        {"/com:", "", "", "", false},
        {"/com:7x", "", "", "7x", false},
        {"/COM:01 /door:/BBS/Grin/DOOR32.SYS", " ", "/BBS/Grin/DOOR32.SYS", "1", true},
        {"/H /door:Node1/Door.Sys", "/h ", "Node1/Door.Sys", "0", true},
    };
    for (const CommandCase& c : cases) {
        Door& door = reset_door();
        parse_command_line(door.command, door.caller, c.tail);
        EXPECT_EQ(door.command.command_tail, c.expect_tail) << c.tail;
        EXPECT_EQ(door.command.drop_file_argument, c.expect_path) << c.tail;
        EXPECT_EQ(door.caller.comm_port, c.expect_port) << c.tail;
        EXPECT_EQ(door.command.remote_mode, c.expect_remote) << c.tail;
    }
}

TEST(CommandLine, ArgumentsJoinWithSingleBlanks) {
    EXPECT_EQ(join_command_tail({"/door:c:\\my", "file.sys"}), "/door:c:\\my file.sys");
    EXPECT_EQ(join_command_tail({}), "");
}
