#include <gtest/gtest.h>

#include "startup/caller.h"
#include "startup/door_main.h"
#include "tests/harness.h"

struct CommandCase {
    const char* tail;
    const char* expect_tail;
    const char* expect_path;
    const char* expect_port;
    int16_t expect_remote;
};

// The switches are found in any case; the path keeps the case it was given
// in, since on Linux another case is another file.
TEST(CommandLine, SwitchesAreCutOutOfTheTail) {
    const CommandCase cases[] = {
        {"", "", "", "0", 0},
        {"   ", "", "", "0", 0},
        {"/com:3", "", "", "3", 0},
        {"/COM:01 /door:c:\\bbs\\door.sys", " ", "c:\\bbs\\door.sys", "1", -1},
        {"/com:2", "", "", "2", 0},
        {"/door:", "", "", "0", 0},
        {"/door:   ", "", "", "0", 0},
        {"/door:x.sys /?", "", "x.sys /?", "0", -1},
        {"/H", "/h", "", "0", 0},
        {"/? /door:dorinfo1.def", "/? ", "dorinfo1.def", "0", -1},
        {"  /com:1", "", "", "1", 0},
        {"/com:", "", "", "", 0},
        {"/com:7x", "", "", "7x", 0},
        {"/COM:01 /door:/BBS/Grin/DOOR32.SYS", " ", "/BBS/Grin/DOOR32.SYS", "1", -1},
        {"/H /door:Node1/Door.Sys", "/h ", "Node1/Door.Sys", "0", -1},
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
