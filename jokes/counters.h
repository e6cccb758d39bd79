// The read counters and the counter file grinbox.ptr.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct CallRecord;  // platform/sysop_log.h

struct ReadCounters {
    int16_t joke_pointer = 0;  // joke starts passed since the top of the joke file
    float jokes_read = 0;      // this call
    float jokes_total = 0;     // all callers at this installation
    bool counting_on = false;
    float jokes_saved = 0;  // of jokes_read, already added to the file's total
    bool save_due = false;  // a page was drawn: the call's end saves
};

void load_counters(ReadCounters& counters);
void count_joke_start(ReadCounters& counters);
// Under the file's lock, this call's jokes since its last save onto the
// total the file holds now, and the pointer where it stands. False when the
// file was not written (the old one is then left as it was); the sysop is
// told why.
bool save_counters(ReadCounters& counters);
// Where every ending passes: saves when a page was drawn since the last
// save at an ending, so a call ends with one save however it ends, and one
// that drew no page leaves the file untouched.
void save_counters_if_due(ReadCounters& counters);
// Once each page is drawn, so that a door killed outright (SIGKILL) loses
// at most a page: the same save, with a shorter wait for the lock. What one
// could not save goes with the next save; the call's end saves as well, and
// tells the sysop of a failure that lasts.
void save_page_counts(ReadCounters& counters);
// The call record's counts as this call's saves have left them.
void counts_into_record(const ReadCounters& counters, CallRecord& record);

// A single-precision value as the counter file and the closing screen write
// it: a sign place, then plain digits, or exponent form from ten million on.
std::string single_text(float value);
// The counter file's one line.
std::string counter_line(int16_t pointer, float total);
// What a counter file's text holds.
enum class CounterText {
    COUNTS,        // the two numbers, in pointer and total
    EMPTY,         // nothing but blanks and line ends: no counts yet
    NOT_COUNTERS,  // anything else
};
// Reads the two numbers of a counter file.
CounterText parse_counter_line(std::string_view text, int16_t& pointer, float& total);
// What a counter file holds, as a door reads it.
enum class CounterFile {
    COUNTS,
    MISSING,       // no file: no counts yet
    EMPTY,         // nothing but blanks and line ends: no counts yet
    BAD,           // a file that cannot be read as counters: kept aside at the save, never overwritten
    NOT_A_FILE,    // a directory or the like: never replaced
    NOT_FOLLOWED,  // a link the door does not follow: nothing read or written there
};
// The counter file at path, read as the door reads grinbox.ptr; for BAD,
// NOT_A_FILE and NOT_FOLLOWED, why says what is wrong, for the sysop.
CounterFile read_counter_file(std::string_view path, int16_t& pointer, float& total, std::string& why);
// total + 1, count times, in single precision (past 16777216 it stops growing).
float add_jokes(float total, float count);
// grinbox --set-counts: the file replaced by these counts, under the same
// lock and in the same way as a save; old_pointer and old_total get what it
// held (0 and 0 for none). The failure for the sysop, empty when written.
std::string set_counter_file(int16_t pointer, float total, int16_t& old_pointer, float& old_total);
