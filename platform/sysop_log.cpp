// Log lines and the call record's text; no route of its own.
#include "platform/sysop_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/sysop_messages.h"

void call_ended_by(CallRecord& record, CallEnd end) {
    if (record.ended.empty()) record.ended = std::string(call_end_name(end));
}

std::string signal_ending_name(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "sigrtmin+" + std::to_string(sig - SIGRTMIN);
    const char* name = sigabbrev_np(sig);
    std::string kind = "sig" + std::string(name ? name : std::to_string(sig).c_str());
    for (char& c : kind) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return kind;
}

void call_ended_by_signal(CallRecord& record, int sig) {
    if (record.ended.empty()) record.ended = signal_ending_name(sig);
}

namespace {

// Counted in bytes before escaping: a control byte grows to four characters, so the written text
// can reach about 16000.
constexpr size_t MESSAGE_MAX = 4000;  // a drop file's megabyte of name stays a line

void put_hex(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

// The length of a well-formed UTF-8 sequence at s[i], 0 when there is none.
size_t utf8_length(std::string_view s, size_t i) {
    char32_t ignored;
    return utf8_sequence(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, ignored);
}

// quoted: inside a record's "..." value, where " and \ take a backslash too.
std::string escape(std::string_view text, bool utf8, bool quoted) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        // A newline becomes \x0a here, which is what keeps a message on one line.
        if (c < 0x20 || c == 0x7F) {
            put_hex(out, c);
            ++i;
        } else if (c < 0x80) {
            if (quoted && (c == '"' || c == '\\')) out += '\\';
            out += char(c);
            // With utf8 false n is 0, so every byte from 80h up is judged alone in the last
            // branch.
            ++i;
        } else if (const size_t n = utf8 ? utf8_length(text, i) : 0; n > 0) {
            // U+0080-U+009F is C2 80 to C2 9F
            if (c == 0xC2 && (unsigned char)text[i + 1] <= 0x9F) {
                put_hex(out, c);
                put_hex(out, (unsigned char)text[i + 1]);
            } else {
                out.append(text.substr(i, n));
            }
            i += n;
        } else {
            if (c <= 0x9F)
                put_hex(out, c);
            else
                out += char(c);
            ++i;
        }
    }
    return out;
}

// A record's value: bare when it is one plain word, else in quotes.
std::string value_text(std::string_view text, bool utf8) {
    std::string bare = escape(text, utf8, false);
    // An empty value gets quotes so its key still has something after the =. set:cp437 stays bare;
    // Ann Lee is quoted for its space, and anything escape changed is quoted too.
    if (!text.empty() && bare == text && text.find_first_of(" \"\\=") == std::string_view::npos) return bare;
    return '"' + escape(text, utf8, true) + '"';
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

}  // namespace

std::string door_directory() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

std::string door_file_path(std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    const std::string dir = door_directory();
    return dir + (dir == "/" ? "" : "/") + std::string(name);
}

// getpwuid may reuse its storage on the next call, so the name is copied out; save_refused_hint
// joins several of these in one expression.
static std::string user_name(uid_t uid) {
    const passwd* p = getpwuid(uid);
    return p ? std::string(p->pw_name) : "uid " + std::to_string(uid);
}

std::string save_refused_hint_for(int refused, unsigned door_user, unsigned owner) {
    if (refused == EROFS)
        return " (the door's directory is on a file system mounted read-only: mount it read-write, or give the "
               "door a directory elsewhere)";
    const std::string user = user_name(door_user);
    if (door_user == 0)
        return " (the door runs as root and still may not write its directory: it may be immutable (lsattr -d) "
               "or on a network file system that maps root to another user)";
    if (door_user == owner)
        return " (the door's directory belongs to the door's user, " + user + ", but its mode keeps " + user +
               " from writing it: chmod u+w the directory)";
    const std::string whose = user_name(owner);
    const std::string remedy =
        owner == 0 ? "give the directory to " + user + " (chown " + user + ")" : "run the door as " + whose;
    return " (the door's directory belongs to " + whose + " and the door runs as " + user + ": " + remedy +
           ", or let a group " + user + " is in write the directory)";
}

std::string save_refused_hint() {
    if (faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) == 0) return "";
    const int refused = errno;
    struct stat st;
    if (stat(".", &st) != 0) return "";
    return save_refused_hint_for(refused, geteuid(), st.st_uid);
}

std::string sysop_escape(std::string_view text, bool utf8) { return escape(text, utf8, false); }

size_t decimal_chars(char* out, int64_t v, int width) {
    char digits[DECIMAL_CHARS];
    size_t n = 0;
    // by the magnitude as unsigned: INT64_MIN has no positive twin
    uint64_t u = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    do digits[n++] = char('0' + u % 10);
    while ((u /= 10) != 0);
    while (n < size_t(width) && n < sizeof digits) digits[n++] = '0';
    size_t at = 0;
    if (v < 0) out[at++] = '-';
    while (n > 0) out[at++] = digits[--n];
    return at;
}

// The civil date of a day counted from 1970-01-01, in the proleptic
// Gregorian calendar (H. Hinnant's days_from_civil, inverted).
static void civil_from_days(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;  // from 0000-03-01, so that a leap day ends its year
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t of_era = days - era * 146097;
    const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t m = (5 * of_year + 2) / 153;  // from March
    day = int(of_year - (153 * m + 2) / 5 + 1);
    month = int(m < 10 ? m + 3 : m - 9);
    year = year_of_era + era * 400 + (month <= 2);
}

size_t log_time_chars(char* out, int64_t seconds, long offset) {
    const int64_t local = seconds + offset;
    const int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const int64_t of_day = local - days * 86400;
    int64_t year = 0;
    int month = 0, day = 0;
    civil_from_days(days, year, month, day);
    size_t n = decimal_chars(out, year, 4);
    const auto two = [&](char before, int64_t v) {
        out[n++] = before;
        n += decimal_chars(out + n, v, 2);
    };
    two('-', month);
    two('-', day);
    two('T', of_day / 3600);
    two(':', of_day / 60 % 60);
    two(':', of_day % 60);
    const long away = offset < 0 ? -offset : offset;
    two(offset < 0 ? '-' : '+', away / 3600 % 100);
    two(':', away / 60 % 60);
    return n;
}

std::string log_time_text(int64_t seconds) {
    const time_t t = time_t(seconds);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return "?";
    char buf[LOG_TIME_CHARS];
    return std::string(buf, log_time_chars(buf, seconds, tm.tm_gmtoff));
}

std::string log_line(int64_t now, long node, long pid, std::string_view message, bool utf8) {
    std::string text = escape(message.substr(0, MESSAGE_MAX), utf8, false);
    if (message.size() > MESSAGE_MAX) text += "...";
    return log_time_text(now) + " node=" + std::to_string(node) + " pid=" + std::to_string(pid) + " " + text + "\n";
}

std::vector<RecordField> call_record_fields(const CallRecord& r, int64_t now, int exit_code, bool utf8) {
    const int64_t duration = now >= r.start ? now - r.start : 0;
    // the version first: a sysop who upgraded tells the calls apart
    return {
        {"version", GRINBOX_VERSION},
        {"start", log_time_text(r.start)},
        {"duration", std::to_string(duration)},
        {"caller", value_text(r.caller.substr(0, 200), utf8)},
        {"line", value_text(r.line, utf8)},
        {"telnet", r.telnet ? "on" : "off"},
        {"charset", value_text(r.charset, utf8)},
        {"emulation", value_text(r.emulation, utf8)},
        {"allowed", std::to_string(r.allowed)},
        {"left", std::to_string(r.left)},
        {"pages", std::to_string(r.pages)},
        {"jokes", number(r.jokes)},
        {"pointer", std::to_string(r.pointer)},
        {"total", number(r.total)},
        {"saved", r.saved},
        {"ended", value_text(r.ended.empty() ? "unknown" : r.ended, utf8)},
        {"exit", std::to_string(exit_code)},
    };
}

std::string call_record_text(const CallRecord& r, int64_t now, int exit_code, bool utf8) {
    std::string text = "call";
    for (const RecordField& f : call_record_fields(r, now, exit_code, utf8)) text += " " + f.name + "=" + f.value;
    return text;
}

namespace {

constexpr size_t MAX_RECORD_FIELDS = 100;  // a record has a score; more is no record of the door's

// A quote or backslash, which the writer puts only inside a quoted value.
bool has_quote(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '"' || c == '\\'; });
}

}  // namespace

bool next_log_field(std::string_view& line, std::string& key, std::string& value, bool& assigned) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    line.remove_prefix(start);
    // a plain loop: find_first_of looks up the set once a byte
    size_t end = 0;
    while (end < line.size() && line[end] != '=' && line[end] != ' ') ++end;
    key = std::string(line.substr(0, end));
    value.clear();
    assigned = end < line.size() && line[end] == '=';
    if (!assigned) {
        line.remove_prefix(end);
        return true;
    }
    line.remove_prefix(end + 1);
    if (!line.empty() && line[0] == '"') {
        size_t i = 1;
        for (; i < line.size() && line[i] != '"'; ++i) {
            // the writer's \" and \\; its \xNN stays as written, as the sysop reads it
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
            value.push_back(line[i]);
        }
        if (i >= line.size()) return false;  // no closing quote: a torn line
        line.remove_prefix(i + 1);
        return true;
    }
    end = line.find(' ');
    value = std::string(line.substr(0, end));
    if (has_quote(value)) return false;  // the writer quotes such a value
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return true;
}

bool read_call_record(std::string_view text, std::vector<RecordField>& fields) {
    fields.clear();
    std::string key, value;
    bool assigned = false;
    if (!next_log_field(text, key, value, assigned) || key != "call" || assigned) return false;
    while (next_log_field(text, key, value, assigned)) {
        // The writer gives every field a value, once, and quotes a value with
        // a quote or backslash in it: a bare word, a field seen before or a
        // stray quote is a record cut short with the next line glued on.
        if (!assigned || has_quote(key) || fields.size() >= MAX_RECORD_FIELDS ||
            std::any_of(fields.begin(), fields.end(), [&](const RecordField& f) { return f.name == key; }))
            return false;
        fields.push_back({key, value});
    }
    return text.find_first_not_of(' ') == std::string_view::npos;  // else a quote torn off
}
