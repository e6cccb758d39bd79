// The log's times and call records as grinbox --stats reads them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "startup/sysop_tools.h"

TEST(SysopStats, TimesWithTheirOffsets) {
    const int64_t base = 1798171262;  // 2026-12-25T04:01:02Z
    const std::pair<const char*, int64_t> good[] = {
        {"2026-12-25T04:01:02+00:00", base},       {"2026-12-25T04:01:02Z", base},
        {"2026-12-25T05:01:02+01:00", base},       {"2026-12-24T22:31:02-05:30", base},
        {"2024-02-29T00:00:00+00:00", 1709164800}, {"1970-01-01T00:00:00+00:00", 0},
    };
    for (const auto& [text, seconds] : good) {
        int64_t got = -1;
        EXPECT_TRUE(iso_time_seconds(text, got)) << text;
        EXPECT_EQ(got, seconds) << text;
    }
    for (const char* bad : {"", "2026-12-25", "2026-12-25T04:01:02", "2026-13-25T04:01:02+00:00",
                            "2026-12-25T04:01:02+0000", "2026-12-25 04:01:02+00:00", "2026-12-25T04:01:02+00:00x"}) {
        int64_t got = 0;
        EXPECT_FALSE(iso_time_seconds(bad, got)) << bad;
    }
}

TEST(SysopStats, CallRecordsAmongOtherLines) {
    const int64_t today = 1798156800;  // 2026-12-25T00:00:00Z
    const int64_t week = today - 6 * 86400;
    LogTally t;
    const char* lines[] = {
        // today, a name with quotes and a backslash, and the line's CR
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 caller=\"A \\\"B\\\" \\\\\" "
        "jokes=7 ended=closing-screen exit=0\r",
        // started yesterday evening in New York: within the week, not today
        "2026-12-25T04:30:00+00:00 node=2 pid=9 call start=2026-12-24T18:00:00-05:00 jokes=2 ended=hangup exit=0",
        // no start: the line's own time, long ago; fields the reader does not know
        "2026-11-01T10:00:00+00:00 node=0 pid=9 call version=1.2 duration=5 jokes=0 saved=no later=\"x y\" "
        "ended=drop-file-error exit=0",
        // messages, and lines that only look like records
        "2026-12-25T04:01:02+00:00 node=1 pid=9 grinbox.ptr: cannot be saved",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call: not a record",
        "garbage",
        "",
    };
    const char* damaged[] = {
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 caller=\"torn",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=yesterday jokes=1 ended=hangup",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 jokes=-1 ended=hangup",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 jokes=1",
        // cut before its last field
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 jokes=1 ended=hangup",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 jokes=1 ended=hangup exit=",
        // a field twice, a bare word, a quote in a bare value
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 jokes=1 jokes=2 ended=x exit=0",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 jokes=1 x ended=x exit=0",
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call start=2026-12-25T03:59:00+00:00 caller=A\"B jokes=1 ended=x exit=0",
    };
    for (const char* l : lines) tally_log_line(t, l, today, week);
    for (const char* l : damaged) tally_log_line(t, l, today, week);
    EXPECT_EQ(t.today.calls, 1);
    EXPECT_EQ(t.today.jokes, 7);
    EXPECT_EQ(t.week.calls, 2);
    EXPECT_EQ(t.week.jokes, 9);
    EXPECT_EQ(t.all.calls, 3);
    EXPECT_EQ(t.damaged, long(std::size(damaged)));
    EXPECT_EQ(t.endings, (std::map<std::string, long>{{"closing-screen", 1}, {"hangup", 1}, {"drop-file-error", 1}}));
}

// A record cut short anywhere after "call" (a full disk, a hand edit), alone
// or with the next record glued onto it: damaged, never a call.
TEST(SysopStats, RecordCutShortAnywhereIsDamaged) {
    const std::string record =
        "2026-12-25T04:01:02+00:00 node=1 pid=9 call version=1.2 start=2026-12-25T03:59:00+00:00 duration=122 "
        "caller=\"Joe \\\"J\\\" Bloggs\" line=stdio telnet=off charset=auto:utf8 emulation=ansi allowed=60 "
        "left=58 pages=3 jokes=7 pointer=12 total=345 ended=closing-screen exit=0";
    const std::string next =
        "2026-12-25T04:05:00+00:00 node=2 pid=10 call version=1.2 start=2026-12-25T04:04:00+00:00 duration=60 "
        "caller=Sysop line=socket telnet=on charset=none emulation=ansi allowed=60 left=59 pages=1 jokes=2 "
        "pointer=14 total=347 ended=hangup exit=0";
    LogTally whole;
    tally_log_line(whole, record, 0, 0);
    tally_log_line(whole, next, 0, 0);
    ASSERT_EQ(whole.all.calls, 2);
    ASSERT_EQ(whole.damaged, 0);
    for (size_t cut = record.find(" call ") + 6; cut < record.size(); ++cut) {
        for (const std::string& line : {record.substr(0, cut), record.substr(0, cut) + next}) {
            LogTally t;
            tally_log_line(t, line, 0, 0);
            EXPECT_EQ(t.all.calls, 0) << line;
            EXPECT_EQ(t.damaged, 1) << line;
        }
    }
    // cut just after the last byte: the newline alone was lost
    LogTally glued;
    tally_log_line(glued, record + next, 0, 0);
    EXPECT_EQ(glued.all.calls, 0);
    EXPECT_EQ(glued.damaged, 1);
}

namespace {

std::string temporary_directory() {
    std::string dir = (std::filesystem::temp_directory_path() / "grinbox-stats-XXXXXX").string();
    return mkdtemp(dir.data()) ? dir : "";
}

void put(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

void put_gzip(const std::string& path, const std::string& content, size_t keep = std::string::npos) {
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, content.data(), unsigned(content.size()));
    gzclose(gz);
    if (keep != std::string::npos) std::filesystem::resize_file(path, keep);
}

std::string record(const char* start, int jokes, const char* ended) {
    return std::string(start) + " node=1 pid=9 call version=1.2 start=" + start +
           " duration=5 jokes=" + std::to_string(jokes) + " ended=" + ended + " exit=0\n";
}

// The "in all" column of a row of the report.
std::string in_all(const std::string& report, const std::string& row) {
    const size_t at = report.find("\n  " + row + " ");
    if (at == std::string::npos) return "";
    const size_t end = report.find('\n', at + 1);
    const std::string line = report.substr(at + 1, end - at - 1);
    return line.substr(line.find_last_of(' ') + 1);
}

}  // namespace

// The log and its rotated copies as logrotate leaves them, plain and gzip,
// read oldest first; what cannot be read is said, never counted.
TEST(SysopStats, TheLogWithItsRotatedCopies) {
    const std::string dir = temporary_directory();
    ASSERT_FALSE(dir.empty());
    const char* day = "2026-12-25T04:01:02+00:00";
    put(dir + "/grinbox.ptr", " 3 29 \r\n");
    put(dir + "/grinbox.log", record(day, 1, "hangup") + "a message\n" + record(day, 2, "hangup"));
    // the last line without its newline is a line of its own, not the next file's start
    put(dir + "/grinbox.log.1", record(day, 4, "alt-x").substr(0, 60));
    put_gzip(dir + "/grinbox.log.2.gz", record(day, 8, "hangup") + record(day, 16, "time-limit"));
    put_gzip(dir + "/grinbox.log.10.gz", std::string(20000, 'x'), 40);  // cut short by a full disk
    put(dir + "/grinbox.log.3.xz",
        "\xfd"
        "7zXZ");
    put(dir + "/grinbox.log.lock", "");
    put(dir + "/grinbox.log.1.bak", record(day, 100, "hangup"));
    put(dir + "/grinbox.log.2.gz.bad", record(day, 100, "hangup"));
    const std::string report = door_stats(dir, "", 0, 0);
    EXPECT_NE(report.find("grinbox.log:\n"
                          "  read, oldest first: grinbox.log.10.gz, grinbox.log.2.gz, grinbox.log.1,\n"
                          "    grinbox.log\n"
                          "  grinbox.log.10.gz: read up to a fault: cut short\n"
                          "  not read (only gzip's .gz is): grinbox.log.3.xz\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(in_all(report, "calls"), "4") << report;
    EXPECT_EQ(in_all(report, "jokes read"), "27") << report;
    EXPECT_EQ(in_all(report, "grinbox.ptr's total"), "29") << report;
    EXPECT_NE(report.find("make them differ"), std::string::npos) << report;
    EXPECT_NE(report.find("1 call line not understood"), std::string::npos) << report;

    // the log another setting names, relative to the door directory or not,
    // with its own rotated copies; the counts agree and need no word
    std::filesystem::create_directory(dir + "/logs");
    put(dir + "/logs/node1.log", record(day, 20, "hangup"));
    put(dir + "/logs/node1.log.1", record(day, 9, "hangup"));
    for (const std::string& setting : {std::string("logs/node1.log"), dir + "/logs/node1.log"}) {
        const std::string other = door_stats(dir, setting, 0, 0);
        EXPECT_NE(other.find(dir + "/logs/node1.log:\n  read, oldest first: node1.log.1, node1.log\n"),
                  std::string::npos)
            << other;
        EXPECT_EQ(in_all(other, "jokes read"), "29") << other;
        EXPECT_EQ(other.find("differ"), std::string::npos) << other;
    }
    // a log that is no file
    EXPECT_NE(door_stats(dir, "syslog", 0, 0).find("the log is set to syslog: no file of call records to read"),
              std::string::npos);
    // only rotated copies (the log itself made again at the next call's
    // line), named by number and by date
    std::filesystem::remove(dir + "/logs/node1.log");
    put_gzip(dir + "/logs/node1.log-20261101.gz", record(day, 1, "hangup"));
    const std::string rotated = door_stats(dir, "logs/node1.log", 0, 0);
    EXPECT_NE(rotated.find("  read, oldest first: node1.log-20261101.gz, node1.log.1\n"), std::string::npos) << rotated;
    EXPECT_EQ(in_all(rotated, "jokes read"), "10") << rotated;
    std::filesystem::remove_all(dir);
}

// The counter file as --stats reports it is the counter file as a door reads
// it: what a door would keep aside is reported so, however it begins.
TEST(SysopStats, CounterFileAsTheDoorsReadIt) {
    const struct {
        const char* name;
        std::optional<std::string> content;  // none: no file
        const char* shown;
    } cases[] = {
        {"counts", " 7            1000 \r\n", "grinbox.ptr: pointer 7, total 1000\n"},
        {"no file", std::nullopt, "grinbox.ptr: none yet (no call has saved): pointer 0, total 0\n"},
        {"empty", "\r\n", "grinbox.ptr: empty (no counts yet): pointer 0, total 0\n"},
        {"not counts", "seven, a thousand\r\n",
         "grinbox.ptr: does not hold the two counts; the next save keeps it aside as .bad\n"},
        {"counts, then blanks past the size a door reads", " 7 1000 " + std::string(5000, ' '),
         "grinbox.ptr: is longer than 4096 bytes; the next save keeps it aside as .bad\n"},
    };
    for (const auto& c : cases) {
        const std::string dir = temporary_directory();
        ASSERT_FALSE(dir.empty());
        if (c.content) put(dir + "/grinbox.ptr", *c.content);
        const std::string report = door_stats(dir, "", 0, 0);
        EXPECT_NE(report.find(c.shown), std::string::npos) << c.name << ":\n" << report;
        std::filesystem::remove_all(dir);
    }
}
