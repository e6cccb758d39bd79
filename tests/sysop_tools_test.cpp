// The log's times and call records as grinbox --stats reads them.
#include <gtest/gtest.h>

#include <stdlib.h>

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
        // no start: the line's own time, long ago
        "2026-11-01T10:00:00+00:00 node=0 pid=9 call duration=5 jokes=0 ended=drop-file-error exit=0",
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
    };
    for (const char* l : lines) tally_log_line(t, l, today, week);
    for (const char* l : damaged) tally_log_line(t, l, today, week);
    EXPECT_EQ(t.today.calls, 1);
    EXPECT_EQ(t.today.jokes, 7);
    EXPECT_EQ(t.week.calls, 2);
    EXPECT_EQ(t.week.jokes, 9);
    EXPECT_EQ(t.all.calls, 3);
    EXPECT_EQ(t.damaged, 4);
    EXPECT_EQ(t.endings, (std::map<std::string, long>{{"closing-screen", 1}, {"hangup", 1}, {"drop-file-error", 1}}));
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
        std::string dir = (std::filesystem::temp_directory_path() / "grinbox-stats-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        if (c.content) std::ofstream(dir + "/grinbox.ptr", std::ios::binary) << *c.content;
        const std::string report = door_stats(dir, 0, 0);
        EXPECT_NE(report.find(c.shown), std::string::npos) << c.name << ":\n" << report;
        std::filesystem::remove_all(dir);
    }
}
