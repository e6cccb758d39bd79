#include "startup/sysop_tools.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "jokes/counters.h"
#include "jokes/joke_file.h"
#include "platform/files.h"
#include "platform/gzip_file.h"
#include "platform/session.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"
#include "platform/trusted_links.h"

namespace {

constexpr size_t LOG_LINE_MAX = 64 * 1024;  // a longer one is no line of the door's
constexpr long MAX_POINTER = 32767;         // the joke pointer is a 16-bit count
// Below 2^53, so a double holds every whole number up to this limit exactly and the comparison in
// set_counts is exact.
constexpr double MAX_TOTAL = 1e15;

std::string in_dir(std::string_view dir, std::string_view name) {
    std::string d(dir);
    if (d.empty() || d == ".") return std::string(name);
    return d + (d.back() == '/' ? "" : "/") + std::string(name);
}

// "%.0f" prints a large count in full, where a general format could switch to an exponent.
std::string number(double n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", n);
    return buf;
}

// Takes plain digits only: no sign, blank or decimal point, and at most 16 of them. A refused text
// leaves value as it was.
bool digits(std::string_view text, double& value) {
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return true;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. C++ division rounds toward zero, so the 399 is taken
    // off to round a negative year down: -1 falls in era -1, as its year 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from March 1, which is 0; January 1 is 306. For 1970-01-01 the era
    // is 4, yoe 369 and doe 135080, and 584388 + 135080 - 719468 gives 0.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void add_call(CallTally& t, double jokes) {
    ++t.calls;
    t.jokes += jokes;
}

}  // namespace

// Gives seconds since 1970 in UTC, so stamps with different offsets compare directly. seconds is
// set only when the result is true.
bool iso_time_seconds(std::string_view t, int64_t& seconds) {
    // YYYY-MM-DDTHH:MM:SS then Z or +HH:MM / -HH:MM
    auto num = [&](size_t at, size_t len, int64_t& v) {
        if (at + len > t.size()) return false;
        v = 0;
        for (size_t i = at; i < at + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    int64_t y, mo, d, h, mi, s, oh = 0, om = 0;
    if (!num(0, 4, y) || t[4] != '-' || !num(5, 2, mo) || t[7] != '-' || !num(8, 2, d) || t[10] != 'T' ||
        !num(11, 2, h) || t[13] != ':' || !num(14, 2, mi) || t[16] != ':' || !num(17, 2, s))
        return false;
    // Second 60 is let through for a leap second; it counts as the first second of the next
    // minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    int64_t sign = 0;
    // The exact lengths refuse fractions of a second and trailing text. sign stays 0 when no zone
    // was recognised.
    if (t.size() == 20 && t[19] == 'Z') {
        sign = 1;
    } else if (t.size() == 25 && (t[19] == '+' || t[19] == '-') && num(20, 2, oh) && t[22] == ':' && num(23, 2, om)) {
        sign = t[19] == '+' ? 1 : -1;
    }
    if (sign == 0) return false;
    // Local time runs ahead of UTC by a positive offset, so the offset is subtracted:
    // 12:00:00+02:00 becomes 10:00 UTC.
    seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - sign * (oh * 3600 + om * 60);
    return true;
}

void tally_log_line(LogTally& tally, std::string_view line, int64_t today, int64_t week) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string key, value, stamp;
    bool assigned = false;
    // the line's own time, node= and pid=, then "call" for a call record
    if (!next_log_field(line, stamp, value, assigned) || assigned) return;
    for (const char* expected : {"node", "pid"})
        if (!next_log_field(line, key, value, assigned) || key != expected) return;
    std::string_view record = line;
    if (!next_log_field(record, key, value, assigned) || key != "call" || assigned) return;
    int64_t at = 0;
    bool timed = iso_time_seconds(stamp, at), has_jokes = false, has_exit = false;
    double jokes = 0, exit_code = 0;
    std::string_view ended;
    std::vector<RecordField> fields;
    fields.reserve(32);  // a score of fields
    const bool whole = read_call_record(line, fields);
    for (const RecordField& f : fields) {
        if (f.name == "start")
            timed = iso_time_seconds(f.value, at);
        else if (f.name == "jokes")
            has_jokes = digits(f.value, jokes);
        else if (f.name == "ended")
            ended = f.value;
        else if (f.name == "exit")
            has_exit = digits(f.value, exit_code);
    }
    // the record's last field is exit=: one cut short lacks it
    if (!whole || !timed || !has_jokes || ended.empty() || !has_exit) {
        ++tally.damaged;
        return;
    }
    add_call(tally.all, jokes);
    if (at >= week) add_call(tally.week, jokes);
    if (at >= today) add_call(tally.today, jokes);
    ++tally.endings[std::string(ended)];
}

namespace {

// The counter file as the doors read it, and what they will do with it.
// counted: the total the doors go on from, below 0 for a file they cannot use.
std::string counter_report(std::string_view dir, int16_t& pointer, double& counted) {
    const std::string label = "grinbox.ptr";
    std::string why;
    float total = 0;
    const CounterFile found = read_counter_file(in_dir(dir, "grinbox.ptr"), pointer, total, why);
    if (found != CounterFile::COUNTS) pointer = 0;
    counted = found == CounterFile::COUNTS ? total : -1;
    if (found == CounterFile::MISSING || found == CounterFile::EMPTY) counted = 0;
    switch (found) {
    case CounterFile::COUNTS: break;
    case CounterFile::MISSING: return label + ": none yet (no call has saved): pointer 0, total 0\n";
    case CounterFile::EMPTY: return label + ": empty (no counts yet): pointer 0, total 0\n";
    case CounterFile::NOT_A_FILE:
    case CounterFile::NOT_FOLLOWED: return label + ": " + why + "; the doors cannot save their counts\n";
    case CounterFile::BAD: return label + ": " + why + "; the next save keeps it aside as .bad\n";
    }
    return label + ": pointer " + std::to_string(pointer) + ", total" + single_text(total) + "\n";
}

// The pending files beside the counter file: calls that could not have the
// lock, whose jokes the next door that saves adds.
std::string pending_report(std::string_view dir) {
    const PendingCounts pending = read_pending_counts(in_dir(dir, "grinbox.ptr"));
    std::string r;
    const size_t calls = pending.paths.size();
    if (calls > 0)
        r += "  and" + single_text(pending.jokes) + " jokes of " + std::to_string(calls) +
             (calls == 1 ? " call wait" : " calls wait") + " in grinbox.ptr" + std::string(PENDING_TAG) +
             "* files, for the next door that saves to add\n";
    for (const std::string& path : pending.bad)
        r += "  " + sysop_escape(path, sysop_text_utf8()) +
             " does not hold a pointer and a count; the next save keeps it aside as .bad\n";
    return r;
}

// Counts the jokes as the door does, and finds where the pointer resumes.
std::string joke_report(std::string_view dir, int16_t pointer) {
    const std::string path = in_dir(dir, "grinbox.dat");
    const std::string label = "grinbox.dat";
    JokeFile file;
    if (!joke_file_open(file, path)) {
        if (resolve_path(path).empty()) return label + ": not there; callers see \"Can't find grinbox.dat\"\n";
        return label + ": cannot be opened as a file; callers see \"Can't find grinbox.dat\"\n";
    }
    const long target = pointer < 1 ? 1 : pointer;  // the reader's skip goes at least to the first joke
    long jokes = 0, topics = 0;
    std::string topic, topic_at_target;
    JokeLine line;
    std::string_view page_text;
    while (next_joke_line(file, line)) {
        LineClass cls = classify_joke_line(line, page_text);
        if (cls == LineClass::TOPIC_HEADER) {
            ++topics;
            // Copied, because page_text is only a view and the topic is needed after further lines
            // are read.
            topic = std::string(page_text);
        } else if (cls == LineClass::JOKE_START && ++jokes == target) {
            // Reached once, when the count hits the target; later topic headers no longer change
            // it.
            topic_at_target = topic;
        }
    }
    std::string r = label + ": " + std::to_string(jokes) + (jokes == 1 ? " joke" : " jokes") + " under " +
                    std::to_string(topics) + (topics == 1 ? " topic" : " topics") + "\n";
    if (jokes == 0) return r;
    if (target > jokes)
        return r + "  the pointer is past the last joke: the next caller gets the last page, then the top\n";
    r += "  the next caller resumes at joke " + std::to_string(target) + " of " + std::to_string(jokes);
    if (!topic_at_target.empty()) {
        r += ", " + sysop_escape(topic_at_target, sysop_text_utf8());
    }
    return r + "\n";
}

// Where the doors of this directory write their log, as the setting (--log=
// or GRINBOX_LOG) names it: no path for a log that is no file.
struct LogPlace {
    std::string path, label;
};

LogPlace log_place(std::string_view dir, std::string_view setting) {
    if (setting.empty()) return {in_dir(dir, "grinbox.log"), "grinbox.log"};
    if (setting == "syslog" || setting == "stderr" || setting == "none") return {"", std::string(setting)};
    // a relative name is taken from the door directory, where the doors run
    const std::string path = setting[0] == '/' ? std::string(setting) : in_dir(dir, setting);
    return {path, file_full_path(path)};
}

// A rotated copy of the log, as logrotate names it: the log's name and ".N"
// (the higher, the older) or, with dateext, "-DATE", then ".gz" when it was
// compressed. order: where it goes, oldest first; readable: false for a copy
// another compressor made.
bool rotated_name(std::string_view name, std::string_view base, std::pair<long, std::string>& order, bool& readable) {
    if (name.size() <= base.size() + 1 || name.substr(0, base.size()) != base) return false;
    std::string_view rest = name.substr(base.size() + 1), mark = name.substr(base.size(), 1), ext;
    if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
        ext = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    readable = ext.empty() || ext == "gz";
    constexpr std::string_view others[] = {"xz", "bz2", "zst", "lz4", "lzma", "lz", "Z"};
    if (!readable && std::find(std::begin(others), std::end(others), ext) == std::end(others)) return false;
    if (rest.empty() || rest[0] < '0' || rest[0] > '9') return false;
    if (mark == "." && rest.size() <= 9 && rest.find_first_not_of("0123456789") == std::string_view::npos) {
        order = {-std::stol(std::string(rest)), ""};
        return true;
    }
    if (mark == "-" && rest.find_first_not_of("0123456789-_") == std::string_view::npos) {
        order = {std::numeric_limits<long>::min(), std::string(rest)};  // dated copies before numbered ones
        return true;
    }
    return false;
}

// The files of the log's history: its rotated copies oldest first, then the
// log itself; the copies that cannot be read go to unread.
std::vector<std::string> log_history(const std::string& path, std::vector<std::string>& unread) {
    const std::string dir = directory_of(path);
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::vector<std::string> names;
    std::string why;
    std::vector<std::pair<std::pair<long, std::string>, std::string>> found;
    if (file_list_directory(dir, names, why)) {
        for (const std::string& name : names) {
            std::pair<long, std::string> order;
            bool readable = false;
            if (!rotated_name(name, base, order, readable)) continue;
            if (readable)
                found.emplace_back(order, name);
            else
                unread.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    std::sort(unread.begin(), unread.end());
    std::vector<std::string> files;
    for (const auto& f : found) files.push_back(f.second);
    files.push_back(base);
    return files;
}

// One file of the log, plain or gzip, into the tally, a line at a time. A
// last line without its newline is a line of its own, never joined to the
// next file's first. why: the reason it was not read to its end.
enum class LogRead { WHOLE, IN_PART, NOT_OPENED };
LogRead tally_log_file(LogTally& tally, const std::string& path, int64_t today, int64_t week, std::string& why) {
    GzipFile file;
    if (!gzip_open_read(file, path)) {
        why = file.error;
        return LogRead::NOT_OPENED;
    }
    std::string pending;
    bool skipping = false;  // within a line too long to be the door's
    std::vector<char> buf(1 << 16);
    long n = 0;
    while ((n = gzip_read(file, buf.data(), buf.size())) > 0) {
        std::string_view block(buf.data(), size_t(n));
        while (!block.empty()) {
            size_t nl = block.find('\n');
            std::string_view piece = block.substr(0, nl);
            block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
            if (!skipping) pending.append(piece);
            if (pending.size() > LOG_LINE_MAX) {
                pending.clear();
                skipping = true;
            }
            if (nl == std::string_view::npos) break;
            if (!skipping) tally_log_line(tally, pending, today, week);
            pending.clear();
            skipping = false;
        }
    }
    if (!pending.empty() && !skipping) tally_log_line(tally, pending, today, week);
    if (n == 0) return LogRead::WHOLE;
    why = file.error;
    return LogRead::IN_PART;
}

// Names as a list, wrapped under the report's indent.
std::string name_list(const std::vector<std::string>& names, const std::string& head) {
    std::string r = head;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = sysop_escape(names[i], sysop_text_utf8()) + (i + 1 < names.size() ? "," : "");
        if (r.size() - r.rfind('\n') + name.size() > 78) r += "\n   ";
        r += " " + name;
    }
    return r + "\n";
}

std::string tally_table(const LogTally& tally, double counter_total) {
    char row[160];
    std::string r;
    std::snprintf(row, sizeof row, "  %-12s %10s %10s %10s\n", "", "today", "7 days", "in all");
    r += row;
    std::snprintf(row, sizeof row, "  %-12s %10ld %10ld %10ld\n", "calls", tally.today.calls, tally.week.calls,
                  tally.all.calls);
    r += row;
    std::snprintf(row, sizeof row, "  %-12s %10s %10s %10s\n", "jokes read", number(tally.today.jokes).c_str(),
                  number(tally.week.jokes).c_str(), number(tally.all.jokes).c_str());
    r += row;
    if (counter_total >= 0) {
        // the counter file's total beside the log's, as the single float the file holds
        std::snprintf(row, sizeof row, "  %-34s %10s\n", "grinbox.ptr's total", number(counter_total).c_str());
        r += row;
        if (float(tally.all.jokes) != float(counter_total))
            r += "  (killed calls, failed saves, --set-counts and deleted logs make them differ)\n";
    }
    std::vector<std::pair<std::string, long>> endings(tally.endings.begin(), tally.endings.end());
    std::stable_sort(endings.begin(), endings.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (!endings.empty()) r += "  endings, in all:\n";
    for (const auto& [kind, count] : endings) {
        const std::string shown = sysop_escape(std::string_view(kind).substr(0, 40), sysop_text_utf8());
        std::snprintf(row, sizeof row, "    %-24s %8ld\n", shown.c_str(), count);
        r += row;
    }
    if (tally.damaged > 0)
        r += "  " + std::to_string(tally.damaged) + (tally.damaged == 1 ? " call line" : " call lines") +
             " not understood (cut short or changed), left out\n";
    return r;
}

// The call records of the log and of its rotated copies. counter_total:
// grinbox.ptr's, or below 0 when it holds none.
std::string log_report(std::string_view dir, std::string_view setting, int64_t today, int64_t week,
                       double counter_total) {
    const LogPlace place = log_place(dir, setting);
    if (place.path.empty()) {
        const std::string where = place.label == "syslog" ? " (journalctl -t grinbox shows them)" : "";
        return "the log is set to " + place.label + ": no file of call records to read" + where + "\n";
    }
    std::vector<std::string> unread;
    const std::vector<std::string> files = log_history(place.path, unread);
    const std::string dir_of_log = directory_of(place.path);
    std::vector<std::string> read;
    std::string notes;
    LogTally tally;
    for (const std::string& name : files) {
        const std::string path = &name == &files.back() ? place.path : in_dir(dir_of_log, name);
        std::string why;
        const LogRead got = tally_log_file(tally, path, today, week, why);
        if (got != LogRead::NOT_OPENED) read.push_back(name);
        if (got == LogRead::IN_PART) why = name + ": read up to a fault: " + why;
        // only the log itself may be missing, and says nothing: a door makes it again at its next line
        if (got != LogRead::WHOLE && !resolve_path(path).empty())
            notes += "  " + sysop_escape(why, sysop_text_utf8()) + "\n";
    }
    if (read.empty() && notes.empty()) return place.label + ": not there yet (no call recorded)\n";
    std::string r = place.label + ":\n";
    if (read.empty()) return r + notes;
    if (files.size() > 1) r += name_list(read, "  read, oldest first:");
    r += notes;
    if (!unread.empty()) r += name_list(unread, "  not read (only gzip's .gz is):");
    return r + tally_table(tally, counter_total);
}

}  // namespace

std::string door_stats(std::string_view dir, std::string_view log_setting, int64_t today, int64_t week) {
    int16_t pointer = 0;
    double total = -1;
    std::string report = "door directory " + file_full_path(dir) + "\n";
    report += counter_report(dir, pointer, total);
    report += pending_report(dir);
    report += joke_report(dir, pointer);
    report += log_report(dir, log_setting, today, week, total);
    return report;
}

namespace {

// What --set-counts did with the pending files: their jokes are left out of
// the counts set.
std::string pending_text(const PendingCounts& pending) {
    const size_t calls = pending.paths.size();
    if (calls == 0) return "";
    return ", and" + single_text(pending.jokes) + " jokes of " + std::to_string(calls) +
           (calls == 1 ? " call" : " calls") + " that waited in pending files, now removed";
}

}  // namespace

int set_counts(std::string_view pointer_text, std::string_view total_text, std::string& message, std::string_view tool,
               const LaunchOptions& options) {
    double pointer = 0, total = 0;
    if (!digits(pointer_text, pointer) || pointer > MAX_POINTER) {
        message = "grinbox: --set-counts: the pointer must be a whole number from 0 to 32767, not \"" +
                  std::string(pointer_text) + "\"\n";
        return 2;
    }
    if (!digits(total_text, total) || total > MAX_TOTAL) {
        message = "grinbox: --set-counts: the total must be a whole number from 0 up, not \"" +
                  std::string(total_text) + "\"\n";
        return 2;
    }
    int16_t old_pointer = 0;
    float old_total = 0;
    PendingCounts old_pending;
    const std::string path = file_full_path("grinbox.ptr");
    std::vector<std::string> notices;
    const std::string failure =
        set_counter_file(int16_t(pointer), float(total), old_pointer, old_total, old_pending, notices);
    for (const std::string& n : notices) sysop_tool_notice(options, n);
    if (!failure.empty()) {
        message = "grinbox: " + std::string(tool) + ": " + path + " was not changed: " + failure + "\n";
        return 1;
    }
    message.clear();
    sysop_tool_notice(options, path + ": counts set by grinbox " + std::string(tool) + " to pointer " +
                                   number(pointer) + ", total" + single_text(float(total)) + " (they were pointer " +
                                   std::to_string(old_pointer) + ", total" + single_text(old_total) +
                                   pending_text(old_pending) + ")");
    return 0;
}
