/*
 * Runs whole calls of the door, from the command line to the exit code, against fakes for the
 * files, the line, the sysop's keyboard and screen, and the clock. Each test resets the door,
 * writes the files that call needs, then runs it and reads what is left in fake::state, on the
 * fake screen and on disk. Keys and caller input are queued before the run, because control comes
 * back only when the call has ended. The bundled help test is the exception: it makes the startup
 * calls itself, so it can look at the screen midway.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/kit.h"
#include "jokes/counters.h"
#include "jokes/display.h"
#include "platform/shell.h"
#include "startup/caller.h"
#include "startup/door_main.h"
#include "tests/harness.h"

namespace {
const char* jokes = "-(TEST JOKES)\r\n=One\r\n=Two\r\n";
}  // namespace

TEST(StartUp, NoArgumentsIsALocalRunWithoutStatusArea) {
    Door& door = reset_door();
    fake::write_file("grinbox.dat", jokes);
    fake::type_key(27);  // ESC on the title screen
    fake::type_key(13);  // a key at the closing screen
    // run_door gives -1 when its function simply returns, so 0 here also shows that the door ended
    // the call itself.
    EXPECT_EQ(run_door([&] { door_main(door, {}); }), 0);
    EXPECT_FALSE(door.command.remote_mode);
    EXPECT_TRUE(door.io.link.local_mode);
    EXPECT_FALSE(door.io.kit.settings.status_line_on);
    EXPECT_EQ(fake::state.line_out, "");
    EXPECT_FALSE(fake::state.line_open);
    EXPECT_EQ(fake::screen_row(1), std::string(80, ' '));  // a cleared local screen at the end
    EXPECT_FALSE(std::filesystem::exists("grinbox.ptr"));  // no page drawn: no counts to keep
}

TEST(StartUp, APlainTextCallerIsRefused) {
    Door& door = reset_door();
    // Differs from the other tests' door.sys only in NG for GR, and that alone gets the caller
    // refused.
    fake::write_file("door.sys", door_sys("30", "NG"));
    fake::type_line("x");
    fake::type_line("\r");
    EXPECT_EQ(visit(door, {"/door:door.sys"}), 0);
    // Compared whole, not searched: anything else sent to the caller, such as a title screen,
    // would fail here.
    EXPECT_EQ(fake::state.line_out, "\f\fSorry, you need ANSI or AVATAR capabilities to run this door.\r\n");
    EXPECT_EQ(fake::screen_row(25).substr(28, 21), "  Returning to BBS...");
    EXPECT_FALSE(fake::state.line_open);
}

TEST(StartUp, HelpGoesToTheSysopOnly) {
    Door& door = reset_door();
    fake::write_file("grinbox.dat", jokes);
    fake::write_file("grinbox.hlp", "HELP TEXT LINE ONE\r\nline two\r\n");
    fake::write_file("door.sys", door_sys("30", "GR"));
    // type_key is the sysop's keyboard and type_line the caller's side, so the help waits on the
    // sysop and the closing screen is answered by the caller.
    fake::type_key(' ');    // after the help text
    fake::type_line("\r");  // at the closing screen
    // The file was written as door.sys, so this also needs the name to be found whatever its case.
    EXPECT_EQ(visit(door, {"/H", "/door:DOOR.SYS"}), 0);
    EXPECT_FALSE(has(fake::state.line_out, "HELP TEXT"));
    EXPECT_TRUE(has(fake::state.line_out, "Dr. Jestram welcomes you back anytime!"));
}

// "type grinbox.hlp" on the sysop's screen: the bundled text stands whole in
// the 23 rows above the status area, nothing scrolled off and nothing over it.
TEST(StartUp, TheBundledHelpFitsOneWindow) {
    Door& door = reset_door();
    std::ifstream f(std::string(GRINBOX_DATA_DIR) + "/grinbox.hlp", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    fake::write_file("grinbox.hlp", text.str());
    fake::write_file("grinbox.dat", jokes);
    fake::write_file("door.sys", door_sys("30", "GR"));
    std::vector<std::string> lines;
    std::string all = text.str();
    // Only text closed by CR LF counts as a line: "a\r\nb\r\n" gives "a" and "b", and a tail
    // without a line end would be left out.
    for (size_t at = 0, end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(all.substr(at, end - at));
    // A help file that could not be opened gives no lines, and the row checks below would then
    // pass without comparing anything.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_LE(lines.size(), 22u) << "the last line end must not scroll the screen";
    EXPECT_EQ(run_door([&] {
                  parse_command_line(door.command, door.caller, "/h /door:door.sys");
                  read_drop_file(door.caller, door.command.drop_file_argument, door.io.machine);
                  door_setup(door);
                  // Taken after setup has drawn the status rows and before the help is shown, so a
                  // help text that runs into them shows up as a difference.
                  const std::string status24 = fake::screen_row(24), status25 = fake::screen_row(25);
                  clear_and_home(door.io);
                  show_help_file(door.io.screen.cells, door.io.cursor, "grinbox.hlp");
                  for (size_t i = 0; i < lines.size(); ++i) {
                      EXPECT_LE(lines[i].size(), 79u) << "line " << i + 1;
                      std::string row = fake::screen_row(int(i) + 1);
                      // The row's padding is cut before comparing. On a blank row find_last_not_of
                      // gives npos, and npos + 1 is 0, so the row becomes "" and matches an empty
                      // help line.
                      EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), lines[i]) << "row " << i + 1;
                  }
                  EXPECT_EQ(fake::screen_row(24), status24);
                  EXPECT_EQ(fake::screen_row(25), status25);
                  EXPECT_NE(status25.find("Jane Doe"), std::string::npos) << status25;
              }),
              -1);
}

TEST(StartUp, MissingDropFileEndsBeforeTheLineOpens) {
    Door& door = reset_door();
    EXPECT_EQ(visit(door, {"/door:Grin/DOOR32.SYS"}), 0);
    ASSERT_EQ(fake::state.sysop_messages.size(), 1u);
    // the path as the BBS gave it
    EXPECT_EQ(fake::state.sysop_messages[0], "ERROR: Grin/DOOR32.SYS not found or BBS type not recognized.");
    EXPECT_EQ(fake::state.port, 0);
    // a path with the help switch after it is one path
    reset_door();
    // The reset before this empties sysop_messages, so entry 0 is this run's message. The two
    // arguments come back joined by one space.
    EXPECT_EQ(visit(door, {"/door:x.sys", "/?"}), 0);
    EXPECT_EQ(fake::state.sysop_messages.at(0), "ERROR: x.sys /? not found or BBS type not recognized.");
}

TEST(StartUp, F1OnTheTitleScreenRunsTheClosingSequence) {
    Door& door = reset_door();
    fake::write_file("grinbox.dat", jokes);
    fake::write_file("door.sys", door_sys("30", "GR"));
    // Known contents, odd spacing included, so that the comparison at the end shows the file was
    // left exactly as it was.
    fake::write_file("grinbox.ptr", " 3             41 \r\n");
    fake::type_key(0, 59);  // F1
    fake::type_line("\r");
    EXPECT_EQ(visit(door, {"/door:door.sys"}), 0);
    EXPECT_TRUE(has(fake::state.line_out, "Dr. Jestram welcomes you back anytime!"));
    EXPECT_FALSE(has(fake::state.line_out, "You read"));
    EXPECT_EQ(door.reader.counters.jokes_read, 0);
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 3             41 \r\n");
}

TEST(StartUp, Door32TellsTheLineWhatTheBbsHandedOver) {
    Door& door = reset_door();
    // The type 2 and the handle 9 differ, so mixing up the first two lines would fail the checks
    // below.
    fake::write_file("door32.sys", "2\r\n9\r\n38400\r\nMystic BBS\r\n1\r\nAnn\r\nA\r\n10\r\n30\r\n1\r\n");
    fake::write_file("grinbox.dat", jokes);
    fake::type_line("\x1b");
    fake::type_line("\r");
    EXPECT_EQ(visit(door, {"/door:door32.sys"}), 0);
    EXPECT_EQ(fake::state.door32_comm_type, 2);
    EXPECT_EQ(fake::state.door32_handle, 9);
    EXPECT_EQ(fake::state.door32_bbs, "Mystic BBS");
    EXPECT_EQ(fake::state.port, 1);
}

TEST(StartUp, AHangUpAtTheClosingScreenEndsTheCallPromptly) {
    Door& door = reset_door();
    fake::write_file("grinbox.dat", jokes);
    fake::write_file("door.sys", door_sys("30", "GR"));
    fake::type_line("\x1b");  // ESC on the title screen
    // Queued behind the ESC, so the carrier is still there at the title screen and drops at the
    // closing one.
    fake::type_carrier_drop();
    int64_t began = fake::now();
    EXPECT_EQ(visit(door, {"/door:door.sys"}), 0);
    // Measured in ticks of the fake clock: a closing screen that sat out a long wait for a key
    // would exceed this.
    EXPECT_LT(fake::now() - began, 100);
    EXPECT_FALSE(fake::state.line_open);
    EXPECT_FALSE(std::filesystem::exists("grinbox.ptr"));  // no page drawn: no counts to keep
}
