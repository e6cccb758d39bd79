// The read counters and the counter file grinbox.ptr.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a call's counts are at its end.
enum class CountsSaved {
    YES,   // in the counter file
    LATE,  // in a pending file beside it, which the next door that saves adds
    NO,    // lost: the file could not be written
};

struct CallRecord;  // platform/sysop_log.h
struct Machine;     // platform/machine.h

struct ReadCounters {
    int16_t joke_pointer = 0;  // joke starts passed since the top of the joke file
    float jokes_read = 0;      // this call
    float jokes_total = 0;     // all callers at this installation
    bool counting_on = false;
    float jokes_saved = 0;  // of jokes_read, already added to the file's total (or pending)
    bool save_due = false;  // a page was drawn: the call's end saves
    // A page's save is carried until it lands: due from this moment
    // (monotonic_ms), -1 when none is; and when one was last tried.
    int64_t page_save_due_ms = -1;
    int64_t page_save_tried_ms = -1;
    CountsSaved saved = CountsSaved::YES;  // as the call's last save left them
    bool written = false;                  // a save of this call landed: the file held the total then
    // what the file held at the load, or wrote at this call's last save that landed
    int16_t file_pointer = 0;
    float file_total = 0;
};

void load_counters(Machine& machine, ReadCounters& counters);
void count_joke_start(ReadCounters& counters);
// Under the file's lock, this call's jokes since its last save onto the
// total the file holds now (and the pending files' jokes, which it then
// removes), and the pointer where it stands. When the lock cannot be had
// within its wait, those jokes and the pointer go to a pending file of this
// call's beside the counter file instead. False when the file was not
// written (the old one is then left as it was); the sysop is told why.
bool save_counters(Machine& machine, ReadCounters& counters);
// Where every ending passes: saves when a page was drawn since the last
// save at an ending, so a call ends with one save however it ends, and one
// that drew no page leaves the file untouched.
void save_counters_if_due(Machine& machine, ReadCounters& counters);
// Once each page is drawn: its counts fall due for saving, at once or a
// second after the last page's save was tried (the call's start, for the
// first), so that a door killed
// outright (SIGKILL) loses at most the pages of the last second while the
// disk sees at most about a save a second.
void page_counts_drawn(ReadCounters& counters, int64_t now_ms);
// A page's save that is due: keys already in hand go first unless it has
// been due for KEYS_BEFORE_SAVE_MS, so a stream of keys still saves.
constexpr int64_t PAGE_SAVE_INTERVAL_MS = 1000;
constexpr int64_t KEYS_BEFORE_SAVE_MS = 500;
bool page_save_due(const ReadCounters& counters, int64_t now_ms);
bool page_save_overdue(const ReadCounters& counters, int64_t now_ms);
// The same save as save_counters, with a shorter wait for the lock and
// quiet: one that did not land is due again a second after it was tried,
// until one lands (the next page's is due a second after it too); the call's end saves as well, and tells the sysop of a
// failure that lasts.
void save_page_counts(Machine& machine, ReadCounters& counters);
// The call record's counts: this call's jokes, whether they are saved, and
// the pointer and total the counter file holds: those this call's last save
// that landed wrote (or the load read); at the call's end, call_over, when
// its counts did not land, the file's as it is now (0 and 0 when it cannot
// be read).
void counts_into_record(const ReadCounters& counters, CallRecord& record, bool call_over);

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
// The pending files beside a counter file: what calls that could not have
// the lock left for the next save to add.
struct PendingCounts {
    float jokes = 0;
    std::vector<std::string> paths;  // the files added up
    std::vector<std::string> bad;    // those that do not read as counts: a save keeps them aside (.bad)
};
// ".pending-" + the call's pid, beside the counter file.
extern const std::string_view PENDING_TAG;
PendingCounts read_pending_counts(std::string_view counter_path);
// grinbox --set-counts: the file replaced by these counts, under the same
// lock and in the same way as a save, the pending files removed (the counts
// set stand for theirs too); old_pointer and old_total get what the file
// held (0 and 0 for none), old_pending what the pending files did, and
// notices what the sysop is told of the files found. The failure for the
// sysop, empty when written.
std::string set_counter_file(int16_t pointer, float total, int16_t& old_pointer, float& old_total,
                             PendingCounts& old_pending, std::vector<std::string>& notices);
