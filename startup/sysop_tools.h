// The sysop's tools on a door directory: grinbox --stats and --set-counts.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// What the call records of a door log add up to.
struct CallTally {
    long calls = 0;
    double jokes = 0;
};
struct LogTally {
    CallTally today, week, all;  // week: today and the six days before
    std::map<std::string, long> endings;
    long damaged = 0;  // call records that do not read as one
};

// One line of the door log: a call record is added to the tally (by its
// start, else by the line's own time), every other line is passed over.
// today and week are where those periods begin, in seconds since 1970.
void tally_log_line(LogTally& tally, std::string_view line, int64_t today, int64_t week);

// "2026-12-25T04:01:02+00:00" as seconds since 1970; false when it is not one.
bool iso_time_seconds(std::string_view text, int64_t& seconds);

// grinbox --stats DIR: the counter file, the joke file and the log of the
// door directory, as a report for the sysop. Reads only. log_setting: where
// the doors log (--log= or GRINBOX_LOG; "" for grinbox.log), which is read
// with its rotated copies (LOG.1, LOG.2.gz ...), oldest first.
std::string door_stats(std::string_view dir, std::string_view log_setting, int64_t today, int64_t week);

// grinbox --set-counts POINTER TOTAL in the working directory: the counter
// file replaced under the doors' lock. The exit code: 0 done, 1 not written,
// 2 numbers that are not counts; message says which. tool: the option the
// sysop gave (--set-counts, --reset-counts), as the messages name it; the
// sysop's log hears of it by the launch options given.
struct LaunchOptions;  // platform/session.h
int set_counts(std::string_view pointer, std::string_view total, std::string& message, std::string_view tool,
               const LaunchOptions& options);
