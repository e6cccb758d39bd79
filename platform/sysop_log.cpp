// Log lines and the call record's text; no route of its own.
#include "platform/sysop_log.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/cp437.h"
#include "platform/sysop_messages.h"

void call_ended_by(CallRecord& record, std::string_view kind) {
    if (record.ended.empty()) record.ended = std::string(kind);
}

namespace {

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
        if (c < 0x20 || c == 0x7F) {
            put_hex(out, c);
            ++i;
        } else if (c < 0x80) {
            if (quoted && (c == '"' || c == '\\')) out += '\\';
            out += char(c);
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

static std::string user_name(uid_t uid) {
    const passwd* p = getpwuid(uid);
    return p ? std::string(p->pw_name) : "uid " + std::to_string(uid);
}

std::string save_refused_hint() {
    struct stat st;
    if (access(".", W_OK) == 0 || stat(".", &st) != 0) return "";
    return " (the door's directory belongs to " + user_name(st.st_uid) + " and the door runs as " +
           user_name(geteuid()) + ": run the door as " + user_name(st.st_uid) +
           " or let its group write the directory)";
}

std::string sysop_escape(std::string_view text, bool utf8) { return escape(text, utf8, false); }

std::string log_time_text(int64_t seconds) {
    const time_t t = time_t(seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[40];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm) == 0) return "?";
    const long offset = tm.tm_gmtoff;
    const long a = offset < 0 ? -offset : offset;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 3600 % 100, a / 60 % 60);
    return std::string(buf) + zone;
}

std::string log_line(int64_t now, long node, long pid, std::string_view message, bool utf8) {
    std::string text = escape(message.substr(0, MESSAGE_MAX), utf8, false);
    if (message.size() > MESSAGE_MAX) text += "...";
    return log_time_text(now) + " node=" + std::to_string(node) + " pid=" + std::to_string(pid) + " " + text + "\n";
}

std::string call_record_text(const CallRecord& r, int64_t now, int exit_code, bool utf8) {
    const int64_t duration = now >= r.start ? now - r.start : 0;
    return "call start=" + log_time_text(r.start) + " duration=" + std::to_string(duration) +
           " caller=" + value_text(r.caller.substr(0, 200), utf8) + " line=" + value_text(r.line, utf8) +
           " telnet=" + (r.telnet ? "on" : "off") + " charset=" + value_text(r.charset, utf8) +
           " emulation=" + value_text(r.emulation, utf8) + " allowed=" + std::to_string(r.allowed) +
           " left=" + std::to_string(r.left) + " pages=" + std::to_string(r.pages) + " jokes=" + number(r.jokes) +
           " pointer=" + std::to_string(r.pointer) + " total=" + number(r.total) + " saved=" + r.saved +
           " ended=" + value_text(r.ended.empty() ? "unknown" : r.ended, utf8) + " exit=" + std::to_string(exit_code);
}
