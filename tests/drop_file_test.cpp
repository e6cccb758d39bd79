/*
 * Writes drop files as various BBS programs lay them out, has parse_drop_file read them, and
 * compares the CallerRecord it fills with the expected texts. Small builders make the contents, so
 * a test can place a value on an exact line or byte and leave the rest as filler. The tests go
 * from good files to the edges: too few lines, binary data, odd line ends, a missing file, and
 * times or emulations out of range. A value that can't be used doesn't fail the parse but leaves a
 * note in the record, so several tests check the notes beside the values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "io/text.h"
#include "startup/caller.h"
#include "startup/options.h"
#include "tests/harness.h"

namespace {

// Puts the end after the last line too, so the number of arguments is the number of lines. The
// texts are copied before it returns, which lets callers pass c_str() of a string that lives no
// longer than the call.
std::string lines(std::initializer_list<const char*> ls, const char* end = "\r\n") {
    std::string s;
    for (const char* l : ls) s += std::string(l) + end;
    return s;
}

// The texts are no valid port, speed or time on purpose: with these files only the number of lines
// can decide whether a file is accepted.
std::string numbered_lines(int count, const std::string& end = "\r\n") {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "line" + std::to_string(i) + end;
    return s;
}

// A fixed-offset record, blank where nothing is set. Each replace overwrites as many bytes as it
// inserts, so later offsets don't move; a name over 25 characters would run into the minutes at
// 109. Minutes go low byte first: 300 is 0x012C, so byte 109 gets 0x2C and byte 110 gets 0x01. The
// size must be at least 111 for these writes to stay inside the string.
std::string pcboard_record(char graphics, const std::string& speed, const std::string& name, int minutes, char port,
                           size_t size = 128) {
    std::string r(size, ' ');
    r[11] = graphics;
    r.replace(18, speed.size(), speed);
    r.replace(84, name.size(), name);
    r[109] = char(minutes & 0xFF);
    r[110] = char(minutes >> 8);
    // A 125-byte record ends just before the port, so the write is left out there; the test of the
    // shortest usable record depends on it.
    if (size >= 126) r[125] = port;
    return r;
}

// The fields are compared as the texts the record holds, blanks included: CHAIN.TXT's minutes are
// " 2", not "2".
struct Expect {
    int16_t kind;
    const char* name;
    const char* speed;
    const char* port;
    const char* graphics;
    const char* minutes;
};

// Uses EXPECT throughout, so one run shows every field that differs. The location and the notes
// are not compared here; a test that cares about them checks them itself.
void expect_record(const CallerRecord& c, const Expect& e, const std::string& what) {
    EXPECT_EQ(c.drop_file_kind, e.kind) << what;
    EXPECT_EQ(c.caller_name, e.name) << what;
    EXPECT_EQ(c.connect_speed, e.speed) << what;
    EXPECT_EQ(c.comm_port, e.port) << what;
    EXPECT_EQ(c.graphics, e.graphics) << what;
    EXPECT_EQ(c.minutes_left, e.minutes) << what;
}

// The two names differ in case and slashes in many rows, so a row also proves that the file is
// found: "c:\\bbs\\dorinfo1.def" must lead to bbs/DORINFO1.DEF.
struct KindCase {
    const char* path;  // as named on the command line
    const char* file;  // as it lies on the disk
    std::string content;
    Expect expect;
};

}  // namespace

// The rows also pin down conversions. A plain speed such as 14400 in DOOR.SYS gains " Baud", while
// EXITINFO.BBS keeps "9600" as it is. WWIV's 15120 seconds become 252 minutes, and a DOOR.SYS that
// holds a PCBoard record must be read as DROP_PCBOARD.
TEST(DropFile, EachKindAsABbsWritesIt) {
    // clang-format off
    const KindCase cases[] = {
        {"c:\\bbs\\dorinfo1.def", "bbs/DORINFO1.DEF",
         lines({"GRIN BOARD", "SAM", "SYSOP", "COM2", "2400 BAUD,N,8,1", " 0", "JOHN", "O'NEIL-SMITH", "MIAMI, FL", "1",
                "100", "45"}),
         {DROP_DORINFO, "JOHN O'NEIL-SMITH", "2400 BAUD,N,8,1", "2", "1", "45"}},
        {"DOOR.SYS", "door.sys",
         lines({"COM1:", "14400", "8", "1", "N", "Y", "Y", "Y", "Y", "JANE DOE", "SPRINGFIELD", "555-1212",
                "555-1313", "SECRET", "30", "12", "01/01/26", "1800", "30", "GR", "23", "Y", "", "", "", "", "", "",
                "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}),
         {DROP_DOOR_SYS, "JANE DOE", "14400 Baud", "1", "1", "30"}},
        {"EXITINFO.BBS", "exitinfo.bbs", lines({"BOB", "9600", "3", "x", "FALSE", "x", "25", "TRUE", "x"}),
         {DROP_INFO_BBS, "BOB", "9600", "3", "1", "25"}},
        {"INFO.BBS", "info.bbs", lines({"BOB", "9600", "3", "x", "TRUE", "x", "25", "true", "x"}),
         {DROP_INFO_BBS, "BOB", "9600", "0", "", "25"}},
        {"CALLINFO.BBS", "callinfo.bbs",
         [] {
             std::string s = lines({"ANN", "4", "x", "x", "60", "MONO"});
             for (int i = 7; i <= 27; ++i) s += "x\r\n";
             return s + "REMOTE\r\nCOM3\r\n";
         }(),
         {DROP_CALLINFO, "ANN", "2400 Baud", "3", "", "60"}},
        {"CALLINFO.BBS", "callinfo.bbs",
         [] {
             std::string s = lines({"ANN", "5", "x", "x", "60", "COLOR"});
             for (int i = 7; i <= 27; ++i) s += "x\r\n";
             return s + "LOCAL\r\nCOM3\r\n";
         }(),
         {DROP_CALLINFO, "ANN", "5", "0", "1", "60"}},
        {"C:\\SFDOORS.DAT", "SFDOORS.DAT",
         lines({"1", "CAL", "x", "x", "2400", "2", "40", "x", "x", "TRUE", "x"}),
         {DROP_SF_DAT, "CAL", "2400 Baud", "2", "1", "40"}},
        {"CHAIN.TXT", "chain.txt",
         [] {
             std::string s = lines({"7", "DAVE", "DAVE LISTER"});
             for (int i = 4; i <= 13; ++i) s += "0\r\n";
             s += "1\r\n0\r\n150\r\n";
             for (int i = 17; i <= 19; ++i) s += "0\r\n";
             s += "33600\r\n1\r\n";
             for (int i = 22; i <= 30; ++i) s += "0\r\n";  // Synchronet writes 30 lines
             return s;
         }(),
         {DROP_CHAIN_TXT, "DAVE LISTER", "33600", "1", "1", " 2"}},
        {"PCBOARD.SYS", "pcboard.sys", pcboard_record('Y', "9600", "EVE ONLINE", 300, '2'),
         {DROP_PCBOARD, "EVE ONLINE", "9600", "2", "1", "300"}},
        {"C:\\PCBOARD\\DOOR.SYS", "pcboard/door.sys", pcboard_record('N', "2400 ", "X", 90, '1'),
         {DROP_PCBOARD, "X", "2400", "1", "", "90"}},
        {"DOBBS.BAT", "dobbs.bat", "DOBBS 2400 2\r\n", {DROP_DOBBS_BAT, "Unknown", "2400", "2", "1", "180"}},
        {"GTUSER.BBS", "gtuser.bbs", "1 JOHN SMITH 7 14400 A B 45 ANSI X\r\n",
         {DROP_GTUSER_BBS, "JOHN SMITH", "14400", "0", "1", "45"}},
        {"GTUSER.BBS", "gtuser.bbs", "1 JOHN 3,X 9,2400 A B 30 MONO\r\n",
         {DROP_GTUSER_BBS, "JOHN", "2400", "0", "0", "30"}},
        {"/node1/door32.sys", "node1/DOOR32.SYS",
         lines({"2", "5", "38400", "Synchronet BBS 3.19", "12", "Joe Caller", "Joe", "50", "33", "1", "1"}, "\n"),
         {DROP_DOOR32_SYS, "Joe Caller", "38400 Baud", "1", "1", "33"}},
        // WWIV 5.9's own files: seconds on door32.sys line 9, minutes on door.sys line 19
        {"door32.sys", "door32.sys",
         lines({"0", "4", "38400", "WWIV 5.9.0", "1", "Joe Bloggs", "Joe", "255", "15120", "1", "1"}, "\n"),
         {DROP_DOOR32_SYS, "Joe Bloggs", "38400 Baud", "1", "1", "252"}},
        {"DOOR.SYS", "door.sys",
         lines({"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "Joe Bloggs", "Here", "555-1212", "555-1313", "",
                "255", "1", "12/25/26", "15120", "252", "GR", "23", "Y", "", "", "", "", "", "", "", "", "", "", "",
                "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
               "\n"),
         {DROP_DOOR_SYS, "Joe Bloggs", "38400 Baud", "1", "1", "252"}},
        {"door32.sys", "door32.sys", lines({"0", "-1", "0", "Mystic", "1", "A", "A", "10", "20", "4"}),
         {DROP_DOOR32_SYS, "A", "0 Baud", "1", "1", "20"}},
    };
    // clang-format on
    for (const KindCase& c : cases) {
        reset_door();
        std::filesystem::path p(c.file);
        // A bare name such as door.sys has an empty parent path, which is no directory to create.
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        fake::write_file(c.file, c.content);
        CallerRecord rec;
        // Stands for a command line without /com:. The GTUSER.BBS rows expect this "0" back, since
        // that file gives no port.
        rec.comm_port = "0";
        // a drive letter names the root: put the test's directory under it
        std::string path = c.path;
        // At most one of the two rewrites applies, as a path can't start with both a slash and a
        // drive letter. Inserting at 2 puts the directory right after the colon, before the
        // backslash.
        if (path[0] == '/') path = fake::directory() + path;
        if (path.rfind("c:", 0) == 0 || path.rfind("C:", 0) == 0) path.insert(2, fake::directory());
        // Stops the whole test at the first refused file, since the fields of a record that wasn't
        // filled would only add noise.
        ASSERT_TRUE(parse_drop_file(path, rec)) << c.path;
        expect_record(rec, c.expect, c.path);
        // The files may name a town, as "MIAMI, FL" does, but it isn't taken over; "Nowhere"
        // belongs to the run without a file.
        EXPECT_EQ(rec.caller_location, "") << c.path;
    }
}

TEST(DropFile, Door32LinesChooseTheLine) {
    reset_door();
    fake::write_file("door32.sys", lines({"2", "7", "115200", "Synchronet 3.20", "1", "Zed", "Z", "10", "15", "1"}));
    CallerRecord rec;
    ASSERT_TRUE(parse_drop_file("DOOR32.SYS", rec));
    EXPECT_EQ(rec.door32_comm_type, "2");
    EXPECT_EQ(rec.door32_handle, "7");
    EXPECT_EQ(rec.door32_bbs, "Synchronet 3.20");
}

// The same content gave port "0" in the table above, where the record started with "0"; starting
// with "2" shows that the value is kept and not set.
TEST(DropFile, GtuserKeepsTheCommandLinePort) {
    reset_door();
    fake::write_file("gtuser.bbs", "1 JOHN SMITH 7 14400 A B 45 ANSI X\r\n");
    CallerRecord rec;
    rec.comm_port = "2";
    ASSERT_TRUE(parse_drop_file("GTUSER.BBS", rec));
    EXPECT_EQ(rec.comm_port, "2");
}

// An empty path is a success, not a missing file, and the defaults replace what the record held:
// the port goes from "3" to "0".
TEST(DropFile, NoPathGivesTheLocalDefaults) {
    reset_door();
    CallerRecord rec;
    rec.comm_port = "3";  // /com:3 without /door: is still a local run
    ASSERT_TRUE(parse_drop_file("", rec));
    expect_record(rec, {DROP_NONE, "Unknown", "0 BAUD,N,8,1", "0", "1", "20"}, "defaults");
    EXPECT_EQ(rec.caller_location, "Nowhere");
    EXPECT_EQ(rec.drop_file_path, "No file Name");
}

TEST(DropFile, UnusableFilesAreRefused) {
    struct Bad {
        const char* path;
        std::string content;
    };
    // The length 12 is needed because the literal holds NUL bytes: without it the string would end
    // after "COM1:\r\n" and the file would be plain text. The lines added behind it are enough for
    // a DOOR.SYS, so the refusal must come from the binary bytes and not from a short file.
    // NOTES.TXT is long enough for every kind counted in lines, which leaves its name as the
    // reason.
    const Bad cases[] = {
        {"DORINFO1.DEF", ""},                                                           // empty
        {"DOOR.SYS", std::string("COM1:\r\n\0\0\0\x01\x02", 12) + numbered_lines(20)},  // binary
        {"NOTES.TXT", numbered_lines(30)},                                              // no known kind
    };
    for (const Bad& c : cases) {
        reset_door();
        fake::write_file(c.path, c.content);
        CallerRecord rec;
        EXPECT_FALSE(parse_drop_file(c.path, rec)) << c.path;
        EXPECT_EQ(rec.drop_file_kind, -1) << c.path;
    }
    // Nothing is written after this reset, so the name leads to no file.
    reset_door();
    CallerRecord rec;
    EXPECT_FALSE(parse_drop_file("MISSING.SYS", rec));
}

// A file is usable once it holds the last line its kind takes a value from;
// lines after that (not used) may be missing, one line fewer is refused. Every
// kind of the reader's table is tried, under the name the sysop's help gives it.
TEST(DropFile, UsableUpToTheLastLineItUses) {
    // PCBoard is absent because its record is measured in bytes and tried separately. The numbers
    // count lines needed, not lines written: DOOR32.SYS has eleven in the table above but is
    // usable with ten.
    const std::map<int16_t, int> last_line = {
        {DROP_DORINFO, 12},   {DROP_DOOR_SYS, 20}, {DROP_INFO_BBS, 8},   {DROP_CALLINFO, 29},   {DROP_SF_DAT, 10},
        {DROP_CHAIN_TXT, 21}, {DROP_DOBBS_BAT, 1}, {DROP_GTUSER_BBS, 1}, {DROP_DOOR32_SYS, 10},
    };
    // Walking the reader's own table means that a kind added there fails here until it gets a row
    // in last_line.
    for (const DropFileKindRow& k : drop_file_kinds()) {
        std::string path(k.name);
        // A name in the table can be a pattern; with 1 for the star it becomes a name that a file
        // can have.
        std::replace(path.begin(), path.end(), '*', '1');
        if (k.kind == DROP_PCBOARD) {
            for (size_t size : {126, 125}) {  // the record's last field is byte 126
                reset_door();
                fake::write_file(path, pcboard_record('Y', "9600", "X", 1, '1', size));
                CallerRecord rec;
                EXPECT_EQ(parse_drop_file(path, rec), size == 126) << size;
                EXPECT_EQ(rec.drop_file_kind, size == 126 ? k.kind : -1) << path;
            }
            continue;
        }
        // Comes before at(), which would throw for an absent kind without saying which one it was.
        ASSERT_TRUE(last_line.count(k.kind)) << path << ": a kind with no case here";
        const int last = last_line.at(k.kind);
        // For the kinds that need a single line, one fewer is an empty file, so that refusal is
        // tried here as well.
        for (int count : {last, last - 1}) {
            reset_door();
            fake::write_file(path, numbered_lines(count));
            CallerRecord rec;
            // The values are nonsense such as "line5", yet the full count must be accepted:
            // whether a file is usable doesn't depend on its values being readable.
            EXPECT_EQ(parse_drop_file(path, rec), count == last) << path << " with " << count << " lines";
            EXPECT_EQ(rec.drop_file_kind, count == last ? k.kind : -1) << path;
        }
    }
}

// The sysop reads the kinds in --help, the manual page and the README.
TEST(DropFile, EveryKindIsNamedForTheSysop) {
    std::vector<std::pair<std::string, std::string>> texts = {{"grinbox --help", help_text()}};
    for (const char* file : {"/grinbox.1", "/../README.md"}) {
        std::ifstream f(std::string(GRINBOX_DOCS_DIR) + file);
        std::stringstream text;
        text << f.rdbuf();
        // A file that can't be opened reads as empty text. Stopping here names the file once,
        // where the search below would report every kind as absent from it.
        ASSERT_FALSE(text.str().empty()) << file;
        texts.emplace_back(file, text.str());
    }
    // The search is exact, so case and any star must be written in the texts just as the table has
    // them.
    for (const auto& [where, text] : texts)
        for (const DropFileKindRow& k : drop_file_kinds())
            EXPECT_NE(text.find(k.name), std::string::npos) << k.name << " is not named in " << where;
}

TEST(DropFile, LineEndsAndShortLines) {
    reset_door();
    // a bare LF ends a line, CR LF and CR alone too; the last line needs no end
    fake::write_file("dorinfo1.def", "a\nb\rc\r\nCOM0\n300 BAUD\nx\nAL\nB\nx\n2\nx\n9");
    CallerRecord rec;
    ASSERT_TRUE(parse_drop_file("DORINFO1.DEF", rec));
    expect_record(rec, {DROP_DORINFO, "AL B", "300 BAUD", "0", "2", "9"}, "mixed ends");
    // CHAIN.TXT seconds: negative ones are no time at all
    reset_door();
    // The record is used again and still holds "9" minutes from the first half, so " 0" proves
    // that the value was written. Plain division would have given -2.
    std::string s;
    for (int i = 1; i <= 21; ++i) s += (i == 16 ? std::string("-150") : std::string("x")) + "\r\n";
    fake::write_file("chain.txt", s);
    ASSERT_TRUE(parse_drop_file("CHAIN.TXT", rec));
    EXPECT_EQ(rec.minutes_left, " 0");
}

// The sysop gets one message with the path exactly as typed and one reason with the system's error
// text. The port is "1", a remote caller, and still nothing may go out on the line.
TEST(DropFile, MissingFileTellsTheSysopThePathAsGivenAndEndsQuietly) {
    const struct {
        const char* path;
        bool relative;  // then the reason says what it was resolved against
    } cases[] = {
        {"c:\\nowhere\\door.sys", false},
        {"/nowhere/DOOR32.SYS", false},
        {"grin/DOOR32.SYS", true},
    };
    for (const auto& c : cases) {
        Door& door = reset_door();
        // Only a relative path gets the directory in front of the reason. The drive letter path
        // counts as absolute, so it gets the bare error text.
        const std::string reason =
            (c.relative ? "resolved against the door's directory " + std::filesystem::current_path().string() + ": "
                        : "") +
            std::string("No such file or directory");
        door.caller.comm_port = "1";
        // run_door gives -1 when its body simply returns, as the chat tests expect, so 0 here
        // means that read_drop_file ended the door.
        int code = run_door([&] { read_drop_file(door.caller, c.path, door.io.machine); });
        EXPECT_EQ(code, 0) << c.path;
        ASSERT_EQ(fake::state.sysop_messages.size(), 1u) << c.path;
        EXPECT_EQ(fake::state.sysop_messages[0],
                  "ERROR: " + std::string(c.path) + " not found or BBS type not recognized.");
        ASSERT_EQ(fake::state.sysop_reasons.size(), 1u) << c.path;
        EXPECT_EQ(fake::state.sysop_reasons[0], reason) << c.path;
        EXPECT_EQ(fake::state.line_out, "") << c.path;
    }
}

// Maximus writes the emulation as a word where the format has a number.
TEST(DropFile, Door32EmulationAsANumberOrAWord) {
    // 0, 1 and 2 stay, while 3, 4 and RIP all become "1". Case and blanks around a word don't
    // matter, but the whole word must match: " ANSI " is read, "ANSI-BBS" is not and gives "", as
    // "5" and the empty line do.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},    {"1", "1"},    {"2", "2"},      {"3", "1"},       {"4", "1"},   {"ASCII", "0"},
        {"ANSI", "1"}, {"ansi", "1"}, {"Avatar", "2"}, {"AVATAR", "2"},  {"RIP", "1"}, {" ANSI ", "1"},
        {"5", ""},     {"VT100", ""}, {"", ""},        {"ANSI-BBS", ""},
    };
    for (auto [written, graphics] : cases) {
        reset_door();
        fake::write_file("door32.sys", lines({"2", "5", "38400", "Maximus 3.04", "1", "Joe Caller", "Joe", "50", "60",
                                              written, "1"}));
        CallerRecord rec;
        ASSERT_TRUE(parse_drop_file("door32.sys", rec)) << written;
        EXPECT_EQ(rec.graphics, graphics) << written;
        // a value the door cannot read: the sysop's log says which file, line and value
        if (*graphics)
            EXPECT_TRUE(rec.drop_file_notes.empty()) << written;
        else
            EXPECT_EQ(rec.drop_file_notes,
                      std::vector<std::string>{"the drop file door32.sys, line 10 \"" + std::string(written) +
                                               "\": not an emulation (0 to 4, ASCII, ANSI, AVATAR, RIP)"})
                << written;
    }
}

// Each kind's time left as a BBS writes it for a caller with unlimited time:
// more than 32767 minutes is 32767, a negative count 0, and the sysop told.
TEST(DropFile, TimeLeftTakenWithinTheClocksRange) {
    // The values sit on both sides of the limits: 32767 is the last one taken as it is, 32768 the
    // first one cut, and 65535 the most that two bytes hold. long long is needed because the
    // largest value times 60 is 128849018820, past 32 bits.
    const long long values[] = {0, 32767, 32768, 65535, 1000000, 2147483647LL, -1};
    struct Kind {
        const char* path;
        // Every builder gets the same time in both units and uses the one its format has. The
        // lambdas capture nothing, so they convert to a plain function pointer.
        std::string (*file)(const std::string& minutes, const std::string& seconds);
        const char* where;  // the field's place in the note
        // Set for the format that stores the minutes in two bytes, where -1 and anything above
        // 65535 can't be written.
        bool sixteen_bits = false;
    };
    static const Kind kinds[] = {
        {"DORINFO1.DEF",
         [](const std::string& m, const std::string&) {
             return lines({"B", "S", "O", "COM1", "2400 BAUD,N,8,1", "0", "JOE", "BLOGGS", "X", "1", "100", m.c_str()});
         },
         "line 12"},
        {"DOOR.SYS", [](const std::string& m, const std::string&) { return door_sys(m, "GR"); }, "line 19"},
        {"EXITINFO.BBS",
         [](const std::string& m, const std::string&) {
             return lines({"BOB", "9600", "1", "x", "FALSE", "x", m.c_str(), "TRUE", "x"});
         },
         "line 7"},
        {"CALLINFO.BBS",
         [](const std::string& m, const std::string&) {
             std::string s = lines({"ANN", "4", "x", "x", m.c_str(), "COLOR"});
             for (int i = 7; i <= 27; ++i) s += "x\r\n";
             return s + "REMOTE\r\nCOM1\r\n";
         },
         "line 5"},
        {"SFDOORS.DAT",
         [](const std::string& m, const std::string&) {
             return lines({"1", "CAL", "x", "x", "2400", "1", m.c_str(), "x", "x", "TRUE"});
         },
         "line 7"},
        {"CHAIN.TXT",  // seconds
         [](const std::string&, const std::string& sec) {
             std::string s;
             for (int i = 1; i <= 21; ++i)
                 s += (i == 16 ? sec : i == 14 ? std::string("1") : std::string("x")) + "\r\n";
             return s;
         },
         "line 16"},
        {"PCBOARD.SYS",
         [](const std::string& m, const std::string&) {
             // The cast to int loses nothing, because values outside 0 to 65535 are skipped before
             // the builder is called.
             return pcboard_record('Y', "9600", "EVE", int(std::stol(m)), '1');
         },
         "bytes 110-111", true},
        {"GTUSER.BBS",
         [](const std::string& m, const std::string&) { return "1 JOHN SMITH 7 14400 A B " + m + " ANSI X\r\n"; },
         "line 1 word 8"},
        {"DOOR32.SYS",
         [](const std::string& m, const std::string&) {
             return lines({"2", "5", "38400", "Envy", "1", "Joe", "Joe", "50", m.c_str(), "1"});
         },
         "line 9"},
        {"DOOR32.SYS",  // WWIV's seconds
         [](const std::string&, const std::string& sec) {
             return lines({"0", "4", "38400", "WWIV 5.9.0", "1", "Joe", "Joe", "255", sec.c_str(), "1"}, "\n");
         },
         "line 9"},
    };
    for (const Kind& k : kinds) {
        for (long long v : values) {
            // Has to come before the file is built: the record would keep only the low 16 bits,
            // and 65536 would look like 0.
            if (k.sixteen_bits && (v < 0 || v > 65535)) continue;  // two bytes hold no more
            reset_door();
            const std::string minutes = std::to_string(v), seconds = std::to_string(v * 60);
            fake::write_file(k.path, k.file(minutes, seconds));
            CallerRecord rec;
            const std::string what = std::string(k.path) + " with " + minutes;
            ASSERT_TRUE(parse_drop_file(k.path, rec)) << what;
            // The expected clamp: -1 gives 0, 32768 gives 32767, and values between stay as they
            // are.
            const long taken = v < 0 ? 0 : v > 32767 ? 32767 : long(v);
            // Compared as a number, since CHAIN.TXT's minutes carry a leading blank that a text
            // comparison would trip over.
            EXPECT_EQ(text_to_long(rec.minutes_left), taken) << what;
            // A value in range must leave no note at all, so the sysop's log stays quiet for an
            // ordinary call.
            if (taken == v) {
                EXPECT_TRUE(rec.drop_file_notes.empty()) << what;
                continue;
            }
            // Guards the [0] below, which would be undefined on an empty vector.
            ASSERT_EQ(rec.drop_file_notes.size(), 1u) << what;
            const std::string& note = rec.drop_file_notes[0];
            // Only the two ends of the note are compared. The quoted value between them is minutes
            // in some formats and seconds in others, while the place and the value taken follow
            // from the table.
            EXPECT_TRUE(note.starts_with("the drop file " + std::string(k.path) + ", " + k.where + " \"")) << note;
            EXPECT_TRUE(note.ends_with(", taken as " + std::to_string(taken))) << note;
        }
    }
}

// A field the door relies on that it cannot read is named in the sysop's log.
TEST(DropFile, UnreadableFieldsAreNamedForTheSysop) {
    // Each file has one unreadable field and is still accepted. Comparing the whole vector also
    // proves that the good fields add no notes, and the path must appear in the note in the case
    // it was given.
    const struct {
        const char* path;
        std::string content;
        const char* note;
    } cases[] = {
        {"DOOR.SYS", door_sys("lots", "GR"),
         "the drop file DOOR.SYS, line 19 \"lots\": not a number of minutes: the call has no time"},
        {"DOOR.SYS", door_sys("60", "ANSI"),
         "the drop file DOOR.SYS, line 20 \"ANSI\": not a graphics mode (GR, NG, RIP, 7E)"},
        {"dorinfo1.def", lines({"B", "S", "O", "COM1", "2400", "0", "A", "B", "X", "ANSI", "100", "45"}),
         "the drop file dorinfo1.def, line 10 \"ANSI\": not a number for the emulation"},
        {"info.bbs", lines({"BOB", "9600", "1", "x", "FALSE", "x", "25", "YES", "x"}),
         "the drop file info.bbs, line 8 \"YES\": not a graphics flag (TRUE, FALSE)"},
    };
    for (const auto& c : cases) {
        reset_door();
        fake::write_file(c.path, c.content);
        CallerRecord rec;
        ASSERT_TRUE(parse_drop_file(c.path, rec)) << c.note;
        EXPECT_EQ(rec.drop_file_notes, std::vector<std::string>{c.note});
    }
    // "NG" is no fault: the caller is refused, as the file means
    reset_door();
    fake::write_file("DOOR.SYS", door_sys("60", "NG"));
    CallerRecord rec;
    ASSERT_TRUE(parse_drop_file("DOOR.SYS", rec));
    EXPECT_TRUE(rec.drop_file_notes.empty());
}

TEST(SplitWords, SeparatorsAndLimits) {
    struct Case {
        const char* text;
        int count;
        std::vector<std::string> words;
    };
    // Every separator ends a word, so a doubled one gives an empty word between and a trailing one
    // an empty word at the end. Words past the limit are dropped, not joined to the last: "a b c
    // d" with 3 loses the "d". Empty text gives no words, while a single blank gives an empty one.
    const Case cases[] = {
        {"a b c", 3, {"a", "b", "c"}},
        {"a b c d", 3, {"a", "b", "c"}},
        {"a  b", 3, {"a", "", "b"}},
        {"a b ", 3, {"a", "b", ""}},
        {"", 3, {}},
        {"abc", 3, {"abc"}},
        {" ", 1, {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> w;
        // Goes in as the limit and comes back as the number of words found: for "" it starts as 3
        // and must end as 0.
        int n = c.count;
        split_words(c.text, w, n, ' ');
        EXPECT_EQ(w, c.words) << c.text;
        EXPECT_EQ(n, int(c.words.size())) << c.text;
    }
}
