// The joke pointer and the counts, and their one-line file.
#include "jokes/counters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"

static const char* const COUNTER_FILE = "grinbox.ptr";
constexpr size_t COUNTER_FILE_MAX = 4096;
// Another node holds the lock for a read and a write; one that holds it
// this long is stuck, and this call's counts are then given up.
constexpr int COUNTER_LOCK_WAIT_MS = 5000;
// A page's save waits less, as a caller's key may come meanwhile: a node
// stuck with the lock must not hold up every page, and what it could not
// save is carried to the next try.
constexpr int PAGE_LOCK_WAIT_MS = 100;
const std::string_view PENDING_TAG = ".pending-";

std::string single_text(float value) {
    std::string text = value < 0 ? "-" : " ";
    const double v = std::fabs(double(value));
    if (v == 0 || !std::isfinite(v)) return text + "0";
    // seven significant digits, as a single-precision value prints
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6e", v);
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 6);
    const int exponent = std::atoi(buf + 9);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int places = int(digits.size()) - 1 - exponent;  // digits after the point
    if (exponent >= 0 && exponent < 7) {
        if (places <= 0) return text + digits + std::string(size_t(-places), '0');
        return text + digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    }
    if (exponent < 0 && places <= 7) return text + "." + std::string(size_t(-exponent - 1), '0') + digits;
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + tail;
}

std::string counter_line(int16_t pointer, float total) {
    std::string line = single_text(float(pointer)) + " ";
    if (line.size() < 14) line.resize(14, ' ');
    return line + single_text(total) + " \r\n";
}

constexpr std::string_view BLANKS = " \t";
constexpr std::string_view BLANKS_AND_LINE_ENDS = " \t\r\n";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// A field runs to a blank, a comma or a line end; it must be a whole number text.
static bool number_field(std::string_view& text, double& value) {
    size_t end = text.find_first_of(" \t,\r\n");
    if (end == std::string_view::npos) end = text.size();
    const std::string field(text.substr(0, end));
    text.remove_prefix(end);
    if (field.empty() || field.find_first_of("0123456789") == std::string::npos) return false;
    char* stop = nullptr;
    value = std::strtod(field.c_str(), &stop);
    return stop == field.c_str() + field.size() && std::isfinite(value) &&
           field.find_first_of("xXnN") == std::string::npos;
}

static void skip(std::string_view& text, std::string_view chars) {
    size_t i = text.find_first_not_of(chars);
    text.remove_prefix(i == std::string_view::npos ? text.size() : i);
}

// Editors leave a byte-order mark, tabs and blank lines in a file a sysop
// touched up: none of them hides the counts.
CounterText parse_counter_line(std::string_view text, int16_t& pointer, float& total) {
    double p = 0, t = 0;
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    skip(text, BLANKS_AND_LINE_ENDS);
    if (text.empty()) return CounterText::EMPTY;
    if (!number_field(text, p)) return CounterText::NOT_COUNTERS;
    skip(text, BLANKS);
    if (!text.empty() && text[0] == ',') {
        text.remove_prefix(1);
        skip(text, BLANKS);
    } else {
        skip(text, BLANKS_AND_LINE_ENDS);
    }
    if (!number_field(text, t)) return CounterText::NOT_COUNTERS;
    const double whole = std::nearbyint(p);
    // a pointer past 16 bits has no meaning for this file: start at the top
    pointer = whole < 0 || whole > 32767 ? int16_t(0) : int16_t(whole);
    // past single precision the total has no value this file can hold
    if (std::fabs(t) > double(FLT_MAX)) return CounterText::NOT_COUNTERS;
    total = float(t);
    if (total < 0) total = 0;
    return CounterText::COUNTS;
}

CounterFile read_counter_file(std::string_view path, int16_t& pointer, float& total, std::string& why) {
    std::string reason;
    if (!file_links_trusted(path, reason)) {
        why = "is not read: " + reason;
        return CounterFile::NOT_FOLLOWED;
    }
    std::string content;
    // one byte past the limit tells a longer file, whose counts could lie beyond it
    switch (file_read_whole(path, content, COUNTER_FILE_MAX + 1, reason)) {
    case FileRead::MISSING: return CounterFile::MISSING;
    case FileRead::NOT_A_FILE: why = "is not a file"; return CounterFile::NOT_A_FILE;
    case FileRead::UNREADABLE: why = "cannot be read (" + reason + ")"; return CounterFile::BAD;
    case FileRead::READ: break;
    }
    if (content.size() > COUNTER_FILE_MAX) {
        why = "is longer than " + std::to_string(COUNTER_FILE_MAX) + " bytes";
        return CounterFile::BAD;
    }
    switch (parse_counter_line(content, pointer, total)) {
    case CounterText::COUNTS: return CounterFile::COUNTS;
    case CounterText::EMPTY: return CounterFile::EMPTY;
    case CounterText::NOT_COUNTERS: break;
    }
    why = "does not hold the two counts";
    return CounterFile::BAD;
}

namespace {

// The counter file as the sysop's messages name it: with its directory.
std::string counter_file_shown() { return door_file_path(COUNTER_FILE); }

std::string not_saved_text(const std::string& why) {
    return counter_file_shown() + ": this call's counts were not saved: " + why + save_refused_hint();
}

}  // namespace

void load_counters(Machine& machine, ReadCounters& counters) {
    int16_t pointer = 0;
    float total = 0;
    std::string why;
    if (read_counter_file(COUNTER_FILE, pointer, total, why) != CounterFile::COUNTS) {
        pointer = 0;
        total = 0;
        if (!why.empty())
            sysop_notice(machine, counter_file_shown() + " " + why + "; this call starts at the top with a total of 0");
    }
    counters.joke_pointer = pointer;
    counters.jokes_total = total;
    counters.file_pointer = pointer;
    counters.file_total = total;
    // the first page's save a second into the call: nodes that started
    // together do not all meet at the lock with their first pages
    counters.page_save_tried_ms = monotonic_ms();
}

void count_joke_start(ReadCounters& counters) {
    // the pointer stops at its 16-bit limit rather than wrapping
    if (counters.joke_pointer < INT16_MAX) ++counters.joke_pointer;
    if (counters.counting_on) {
        counters.jokes_read += 1;
        counters.jokes_total += 1;
    }
}

float add_jokes(float total, float count) {
    for (float i = 0; i < count; i += 1) {
        const float next = total + 1;
        if (next == total) break;  // no further step can change it
        total = next;
    }
    return total;
}

PendingCounts read_pending_counts(std::string_view counter_path) {
    PendingCounts pending;
    std::vector<std::string> paths;
    std::string why;
    if (!file_side_files(counter_path, PENDING_TAG, paths, why)) return pending;
    for (const std::string& path : paths) {
        if (path.ends_with(".bad") || path.find(".bad.") != std::string::npos) continue;  // kept aside already
        int16_t pointer = 0;
        float jokes = 0;
        std::string content;
        if (file_links_trusted(path, why) && file_read_all(path, content, COUNTER_FILE_MAX, why) &&
            parse_counter_line(content, pointer, jokes) == CounterText::COUNTS) {
            pending.jokes = add_jokes(pending.jokes, jokes);
            pending.paths.push_back(path);
        } else {
            pending.bad.push_back(path);
        }
    }
    return pending;
}

namespace {

struct Replaced {
    std::string failure;  // for the sysop; empty when the file was written
    bool lock_timed_out = false;
    std::vector<std::string> notices;  // for the sysop, whether or not it was written
};

// Under the file's lock: what the file holds now and what the pending files
// hold go to make_line, and the line it makes replaces the file atomically;
// then the pending files go. A file that is not counters is kept aside first
// (never overwritten); a directory in its place, or a link the door does not
// follow, is never replaced. Temporaries that killed doors left are removed
// first.
template <class MakeLine>
Replaced replace_under_lock(MakeLine make_line, int lock_wait_ms) {
    FileLock lock;
    if (!file_lock_exclusive(COUNTER_FILE, lock, lock_wait_ms)) return {lock.error, lock.timed_out, {}};
    file_remove_orphan_temporaries(COUNTER_FILE);
    int16_t pointer = 0;
    float total = 0;
    std::string why, failure, kept, reason;
    std::vector<std::string> notices;
    switch (read_counter_file(COUNTER_FILE, pointer, total, why)) {
    case CounterFile::COUNTS: break;
    case CounterFile::MISSING:
    case CounterFile::EMPTY:
        pointer = 0;
        total = 0;
        break;
    case CounterFile::NOT_A_FILE:
    case CounterFile::NOT_FOLLOWED: failure = std::string(COUNTER_FILE) + " " + why; break;
    case CounterFile::BAD: {
        pointer = 0;
        total = 0;
        kept = file_keep_aside(COUNTER_FILE, ".bad", reason);
        if (kept.empty())
            failure = "it " + why + " and cannot be kept aside: " + reason;
        else
            notices.push_back(counter_file_shown() + " " + why + ": kept as " + kept +
                              "; the total starts again from 0");
        break;
    }
    }
    if (!failure.empty()) return {failure, false, notices};
    PendingCounts pending = read_pending_counts(COUNTER_FILE);
    for (const std::string& path : pending.bad) {
        const std::string aside = file_keep_aside(path, ".bad", reason);
        notices.push_back(path + " does not hold a pointer and a count of jokes; it is left out of the total" +
                          (aside.empty() ? "" : " and kept as " + aside));
    }
    if (!file_replace_atomic(COUNTER_FILE, make_line(pointer, total, pending), reason, kept))
        return {reason, false, notices};
    // A door killed between the rename and here leaves a pending file whose
    // jokes are in the total already: counted twice rather than lost.
    for (const std::string& path : pending.paths)
        if (!file_remove(path, reason)) notices.push_back(reason + "; its jokes may be counted again");
    return {"", false, notices};
}

// The save itself; empty when it went through, else what the sysop is told.
// With carry, a lock that stayed taken sends the jokes to a pending file.
std::string save_under_lock(Machine& machine, ReadCounters& counters, int lock_wait_ms, bool carry) {
    // Other nodes may have saved since this call loaded the file: under the
    // lock, this call's jokes go onto the total the file holds now.
    const float unsaved = counters.jokes_read - counters.jokes_saved;
    float total = 0;
    const Replaced replaced = replace_under_lock(
        [&](int16_t, float file_total, const PendingCounts& pending) {
            total = add_jokes(add_jokes(file_total, pending.jokes), unsaved);
            return counter_line(counters.joke_pointer, total);
        },
        lock_wait_ms);
    for (const std::string& n : replaced.notices) sysop_notice(machine, n);
    if (replaced.failure.empty()) {
        counters.jokes_total = total;
        counters.jokes_saved = counters.jokes_read;  // a second save adds nothing twice
        counters.page_save_due_ms = -1;
        counters.saved = CountsSaved::YES;
        counters.written = true;
        counters.file_pointer = counters.joke_pointer;
        counters.file_total = total;
        return "";
    }
    counters.saved = CountsSaved::NO;
    if (!carry || !replaced.lock_timed_out) return not_saved_text(replaced.failure);
    std::string why;
    const std::string name =
        file_write_side_file(COUNTER_FILE, PENDING_TAG, counter_line(counters.joke_pointer, unsaved), why);
    if (name.empty()) return not_saved_text(replaced.failure + ", and " + why);
    counters.jokes_saved = counters.jokes_read;
    counters.page_save_due_ms = -1;
    counters.saved = CountsSaved::LATE;
    return counter_file_shown() + ": " + replaced.failure + "; this call's" + single_text(unsaved) + " jokes wait in " +
           name + " for the next door that saves";
}

}  // namespace

bool save_counters(Machine& machine, ReadCounters& counters) {
    const std::string failure = save_under_lock(machine, counters, COUNTER_LOCK_WAIT_MS, true);
    if (!failure.empty()) sysop_notice(machine, failure);
    return counters.saved == CountsSaved::YES;
}

std::string set_counter_file(int16_t pointer, float total, int16_t& old_pointer, float& old_total,
                             PendingCounts& old_pending, std::vector<std::string>& notices) {
    Replaced replaced = replace_under_lock(
        [&](int16_t file_pointer, float file_total, const PendingCounts& pending) {
            old_pointer = file_pointer;
            old_total = file_total;
            old_pending = pending;
            return counter_line(pointer, total);
        },
        COUNTER_LOCK_WAIT_MS);
    notices = std::move(replaced.notices);
    return replaced.failure;
}

void save_counters_if_due(Machine& machine, ReadCounters& counters) {
    if (!counters.save_due) return;
    counters.save_due = false;
    save_counters(machine, counters);
}

void page_counts_drawn(ReadCounters& counters, int64_t now_ms) {
    counters.save_due = true;
    if (counters.page_save_due_ms >= 0) return;  // one not yet made takes this page's counts too
    counters.page_save_due_ms = counters.page_save_tried_ms < 0
                                    ? now_ms
                                    : std::max(now_ms, counters.page_save_tried_ms + PAGE_SAVE_INTERVAL_MS);
}

bool page_save_due(const ReadCounters& counters, int64_t now_ms) {
    return counters.page_save_due_ms >= 0 && now_ms >= counters.page_save_due_ms;
}

bool page_save_overdue(const ReadCounters& counters, int64_t now_ms) {
    return counters.page_save_due_ms >= 0 && now_ms >= counters.page_save_due_ms + KEYS_BEFORE_SAVE_MS;
}

// Quiet when it fails: nothing is lost yet, and the call's end, which saves
// too, tells the sysop of a failure that lasts.
void save_page_counts(Machine& machine, ReadCounters& counters) {
    const CountsSaved ending = counters.saved;  // the call's end says where its counts are
    const bool landed = save_under_lock(machine, counters, PAGE_LOCK_WAIT_MS, false).empty();
    counters.saved = ending;
    // the next one a second after this one ended: nodes whose saves met at
    // the lock leave it one by one, and so do not meet there again
    counters.page_save_tried_ms = monotonic_ms();
    if (!landed) counters.page_save_due_ms = counters.page_save_tried_ms + PAGE_SAVE_INTERVAL_MS;
}

void counts_into_record(const ReadCounters& counters, CallRecord& record, bool call_over) {
    record.jokes = counters.jokes_read;
    const bool unsaved = counters.jokes_saved < counters.jokes_read;
    record.saved = counters.saved == CountsSaved::LATE            ? "late"
                   : counters.saved == CountsSaved::NO || unsaved ? "no"
                                                                  : "yes";
    int16_t pointer = counters.file_pointer;
    float total = counters.file_total;
    // at the end, counts that did not land (or a call that saved none) give
    // way to what the file holds now
    std::string why;
    if (call_over && !(counters.saved == CountsSaved::YES && counters.written) &&
        read_counter_file(COUNTER_FILE, pointer, total, why) != CounterFile::COUNTS) {
        pointer = 0;
        total = 0;
    }
    record.pointer = pointer;
    record.total = total;
}
