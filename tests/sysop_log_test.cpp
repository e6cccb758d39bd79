// The sysop's log: what a line and a call record look like, what is escaped,
// and what the door tells of a call (the node, the charset, a missing or
// empty joke file).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "io/charset.h"
#include "platform/sysop_log.h"
#include "startup/caller.h"
#include "tests/harness.h"
#include "tests/kit_fixture.h"

namespace {

constexpr int64_t CHRISTMAS = 1798171262;  // 2026-12-25T04:01:02Z

// The process's time zone for one test.
struct TimeZone {
    std::string saved;
    // Tells a TZ that was not set from one set to an empty string, since the two are restored
    // differently.
    bool had = false;
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            // Copied, because the setenv below may invalidate the text getenv points to.
            saved = old;
            had = true;
        }
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ; local times could otherwise still follow the old
        // zone.
        tzset();
    }
    // Puts the zone back even when a failed ASSERT leaves the test early, so later tests do not
    // inherit it.
    ~TimeZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

}  // namespace

// An escaped byte becomes \x and two lower-case hex digits. In a UTF-8 log whole characters are
// judged, so E2 80 9B passes although its last two bytes lie in 80h-9Fh; in an 8-bit log each byte
// stands alone and the same text gives E2 \x80 \x9b. A backslash in the text is not doubled, which
// keeps DOS paths readable.
TEST(SysopLog, NothingThatCouldActOnATerminalGetsThrough) {
    const struct {
        std::string text;
        bool utf8;
        std::string shown;
    } cases[] = {
        {"Joe \x1b[2J\x1b]0;owned\a", true, "Joe \\x1b[2J\\x1b]0;owned\\x07"},
        {"two\nlines\r\x7f", true, "two\\x0alines\\x0d\\x7f"},
        {std::string("nul\0", 4), true, "nul\\x00"},
        // U+009B is CSI to xterm and VTE; U+00E9 and U+0100 are letters
        {"a\xC2\x9B"
         "31m caf\xC3\xA9 \xC4\x80",
         true, "a\\xc2\\x9b31m caf\xC3\xA9 \xC4\x80"},
        // an 8-bit terminal takes every byte 80h-9Fh as a C1 control
        {"a\x9B"
         "31m caf\xC3\xA9 \xC4\x80",
         false, "a\\x9b31m caf\xC3\xA9 \xC4\\x80"},
        // CP437 text in a UTF-8 log: the bytes that are no UTF-8 and would be C1 are escaped
        {"J\x81rgen M\xE9ller \x9B", true, "J\\x81rgen M\xE9ller \\x9b"},
        // overlong and surrogate forms are no UTF-8
        {"\xC0\x9B \xE0\x82\x9B \xED\xA0\x80", true, "\xC0\\x9b \xE0\\x82\\x9b \xED\xA0\\x80"},
        {"\xE2\x80\x9B in UTF-8", true, "\xE2\x80\x9B in UTF-8"},
        {"\xE2\x80\x9B in Latin-1", false, "\xE2\\x80\\x9b in Latin-1"},
        {"C:\\BBS\\DOOR.SYS", true, "C:\\BBS\\DOOR.SYS"},
    };
    for (const auto& c : cases) EXPECT_EQ(sysop_escape(c.text, c.utf8), c.shown) << c.text;
}

TEST(SysopLog, ALineIsStampedInLocalTimeWithItsOffset) {
    {
        TimeZone utc("UTC0");
        EXPECT_EQ(log_line(CHRISTMAS, 3, 1234, "grinbox.ptr: not saved", true),
                  "2026-12-25T04:01:02+00:00 node=3 pid=1234 grinbox.ptr: not saved\n");
    }
    {
        // POSIX zone strings count westward, so the minus sign means east of Greenwich: 04:01:02
        // plus 5:30 gives 09:31:02 and the offset prints as +05:30.
        TimeZone india("IST-5:30");
        EXPECT_EQ(log_time_text(CHRISTMAS), "2026-12-25T09:31:02+05:30");
    }
    {
        // Without a sign the zone lies west: 04:01:02 less 3:30 is 00:31:02. The half hour also
        // shows that the minutes of a negative offset come out right.
        TimeZone newfoundland("NST3:30");
        EXPECT_EQ(log_time_text(CHRISTMAS), "2026-12-25T00:31:02-03:30");
    }
    // one line whatever the message holds, and a bounded one
    const std::string line = log_line(CHRISTMAS, 0, 1, "a\nb" + std::string(100000, 'x'), true);
    // The first line feed found must be the last character, so the one inside the message was
    // escaped and cannot start a second log line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_LT(line.size(), 5000u);
}

// The stamp a fault signal's handler writes is made by arithmetic: it must
// agree with the C library's calendar across leap days, centuries and the
// years before 1970, for offsets either side of UTC.
TEST(SysopLog, TheStampByArithmeticAgreesWithTheCalendar) {
    for (const long offset : {0L, 19800L, -12600L, 50400L, -43200L})
        for (int64_t t = -2208988800; t < 7258118400; t += 86400 * 37 + 3607) {  // 1900 to 2200
            const time_t shifted = time_t(t + offset);
            struct tm tm {};
            ASSERT_NE(gmtime_r(&shifted, &tm), nullptr);
            char want[64];
            std::strftime(want, sizeof want, "%Y-%m-%dT%H:%M:%S", &tm);
            char zone[48];
            const long away = offset < 0 ? -offset : offset;
            std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', away / 3600, away / 60 % 60);
            char got[LOG_TIME_CHARS];
            ASSERT_EQ(std::string(got, log_time_chars(got, t, offset)), std::string(want) + zone) << t;
        }
    char out[DECIMAL_CHARS];
    EXPECT_EQ(std::string(out, decimal_chars(out, INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(std::string(out, decimal_chars(out, 7, 2)), "07");
}

TEST(SysopLog, TheCallRecordQuotesWhatIsNotOnePlainWord) {
    TimeZone utc("UTC0");
    CallRecord r;
    r.start = CHRISTMAS - 122;
    r.caller = "Joe Bloggs";
    r.line = "stdio";
    r.charset = "auto:utf8";
    r.emulation = "ansi";
    r.allowed = 60;
    r.left = 58;
    r.pages = 3;
    r.jokes = 7;
    r.pointer = 12;
    r.total = 345;
    r.ended = "closing-screen";
    // the one line that keeps the format itself; the other tests read fields
    EXPECT_EQ(call_record_text(r, CHRISTMAS, 0, true),
              "call version=" GRINBOX_VERSION
              " start=2026-12-25T03:59:00+00:00 duration=122 caller=\"Joe Bloggs\" line=stdio telnet=off "
              "charset=auto:utf8 emulation=ansi allowed=60 left=58 pages=3 jokes=7 pointer=12 total=345 saved=yes "
              "ended=closing-screen exit=0");
    // and the log's reader gives each name back as it went in, escapes aside
    const struct {
        std::string name, shown, read;
    } names[] = {
        {"Sysop", "caller=Sysop ", "Sysop"},
        {"", "caller=\"\" ", ""},
        {"Joe \"The Joker\"", "caller=\"Joe \\\"The Joker\\\"\" ", "Joe \"The Joker\""},
        {"back\\slash", "caller=\"back\\\\slash\" ", "back\\slash"},
        {"a=b", "caller=\"a=b\" ", "a=b"},
        {"\x1b[31mRed", "caller=\"\\x1b[31mRed\" ", "\\x1b[31mRed"},
    };
    for (const auto& n : names) {
        r.caller = n.name;
        const std::string text = call_record_text(r, CHRISTMAS, 0, true);
        EXPECT_TRUE(has(text, n.shown)) << text;
        EXPECT_EQ(record_values(text, "caller ended"), n.read + " closing-screen") << text;
    }
}

// A refused save's hint fits the user the door runs as: never "run the door
// as root" to root, nor as itself to the directory's owner.
TEST(SysopLog, TheRefusedSaveHintFitsTheDoorsUser) {
    struct Case {
        int refused;
        unsigned door_user, owner;
        const char* has;
    };
    const Case cases[] = {
        {EROFS, 0, 0, "mounted read-only"},
        {EROFS, 65534, 0, "mounted read-only"},
        {EACCES, 0, 0, "the door runs as root and still may not write"},
        {EPERM, 0, 65534, "immutable"},
        {EACCES, 65534, 65534, "belongs to the door's user, nobody, but its mode keeps nobody from writing"},
        {EACCES, 65534, 0, "belongs to root and the door runs as nobody: give the directory to nobody (chown nobody)"},
        {EACCES, 65534, 1, "belongs to daemon and the door runs as nobody: run the door as daemon, or let a group"},
    };
    for (const Case& c : cases) {
        const std::string hint = save_refused_hint_for(c.refused, c.door_user, c.owner);
        EXPECT_NE(hint.find(c.has), std::string::npos) << hint;
        EXPECT_EQ(hint.find("run the door as root"), std::string::npos) << hint;
        EXPECT_EQ(hint.find("run the door as nobody"), std::string::npos) << hint;
        EXPECT_EQ(hint.substr(0, 2), " (") << hint;
        EXPECT_EQ(hint.back(), ')') << hint;
    }
}

TEST(SysopLog, TheNodeComesFromTheDropFileWhereItsKindHasOne) {
    std::string door_sys_node_2 = door_sys("30", "GR");  // its line 4 made "2"
    size_t line_4 = 0;
    // Each pass steps over one CR LF, so after three line_4 is the offset where the fourth line
    // begins.
    for (int i = 0; i < 3; ++i) line_4 = door_sys_node_2.find("\r\n", line_4) + 2;
    // The length stops short of the CR LF, so the line keeps its end and the later lines keep
    // their numbers.
    door_sys_node_2.replace(line_4, door_sys_node_2.find("\r\n", line_4) - line_4, "2");
    // Ten lines, with 5 as the handle on the second; the node is an eleventh line that two uses
    // below append.
    const std::string door32 = "2\r\n5\r\n38400\r\nMystic\r\n1\r\nJoe\r\nJoe\r\n10\r\n30\r\n1\r\n";
    // The node stays text here and is empty where the file gives none. For DORINFO4.DEF it comes
    // from the digit in the file name, as no line of the content holds it.
    const struct {
        std::string path, content, node;
    } cases[] = {
        {"DOOR.SYS", door_sys_node_2, "2"},
        {"DOOR32.SYS", door32 + "7\r\n", "7"},
        {"DOOR32.SYS", door32, ""},  // a ten-line file is still usable
        {"DORINFO4.DEF", "BBS\r\nSysop\r\nX\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOE\r\nDOE\r\nTown\r\n1\r\n0\r\n30\r\n",
         "4"},
    };
    for (const auto& c : cases) {
        reset_door();
        fake::write_file(c.path, c.content);
        CallerRecord rec;
        ASSERT_TRUE(parse_drop_file(c.path, rec)) << c.path;
        EXPECT_EQ(rec.node, c.node) << c.path;
    }
    // and the call's lines carry it
    Door& door = reset_door();
    fake::write_file("DOOR32.SYS", door32 + "7\r\n");
    fake::type_line("\x1b");
    fake::type_line("\r");
    visit(door, {"/door:DOOR32.SYS"});
    // The text "7" from the drop file has become a number by the time it reaches the log's record.
    EXPECT_EQ(fake::state.record.node, 7);
}

TEST(SysopLog, TheRecordSaysHowTheCharsetWasChosen) {
    // An explicit setting wins without any answer from the terminal, and its case does not matter.
    // An empty setting works like "auto": a line that is not interactive is never asked, even if
    // its terminal would answer, and silence means CP437.
    const struct {
        std::string setting;
        bool interactive, answers;
        const char* chosen;
    } cases[] = {
        {"utf8", true, false, "set:utf8"},         {"CP437", true, true, "set:cp437"},
        {"", false, true, "auto:cp437-not-asked"}, {"", true, false, "auto:cp437-no-answer"},
        {"auto", true, true, "auto:utf8"},
    };
    for (const auto& c : cases) {
        Door& door = reset_door();
        fake::state.charset_setting = c.setting;
        fake::state.line_interactive = c.interactive;
        int column = 1;  // a UTF-8 terminal: the e acute between the questions takes one column
        if (c.answers)
            fake::state.terminal = [&column](std::string_view sent) {
                // The letter is counted before the reply is made, so a chunk with the e acute
                // ahead of the question already reports column 2. Going from 1 to 2 is what marks
                // UTF-8; a CP437 terminal would show the two bytes as two characters and move two
                // columns.
                if (sent.find("\xC3\xA9") != std::string_view::npos) ++column;
                if (sent.find("\x1b[6n") != std::string_view::npos)
                    fake::state.line_in += "\x1b[1;" + std::to_string(column) + "R";
            };
        open_test_door(door);
        door_choose_charset(door.io);
        // The lambda refers to column, which ends with this pass of the loop, so it must not stay
        // installed.
        fake::state.terminal = nullptr;
        EXPECT_EQ(fake::state.record.charset, c.chosen) << c.setting;
    }
}

TEST(SysopLog, AMissingOrEmptyJokeFileIsToldToTheSysop) {
    for (const bool present : {false, true}) {
        Door& door = reset_door();
        fake::write_file("door.sys", door_sys("30", "GR"));
        if (present) fake::write_file("grinbox.dat", "");
        fake::type_line("\r");  // the title
        fake::type_line("\r");  // "Can't find", or the closing screen
        fake::type_line("\r");
        EXPECT_EQ(visit(door, {"/door:DOOR.SYS"}), 0);
        ASSERT_EQ(fake::state.sysop_notices.size(), 1u) << present;
        const std::string& told = fake::state.sysop_notices[0];
        EXPECT_TRUE(has(told, "the joke file " + fake::directory() + "/grinbox.dat")) << told;
        EXPECT_TRUE(has(told, present ? "holds no jokes" : "No such file or directory")) << told;
        EXPECT_EQ(record_values(fake::state.call_records.at(0), "ended"), "closing-screen")
            << fake::state.call_records[0];
    }
}
