// The drop-file reader: the kind from the path, then the lines or byte
// positions that kind holds.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "io/text.h"
#include "platform/call_end.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"
#include "startup/caller.h"

namespace {

constexpr size_t DROP_FILE_MAX_BYTES = 64 * 1024;  // the largest kind is a few hundred bytes

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return u;
}

bool contains(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

bool ends_with(const std::string& s, std::string_view what) {
    return s.size() >= what.size() && s.compare(s.size() - what.size(), what.size(), what) == 0;
}

// The first `needed` lines: a line ends at CR (a LF after it skipped) or at
// a bare LF; the last may end at the end of the file. False when the file
// holds fewer lines or binary data.
bool take_lines(const std::string& data, size_t needed, std::vector<std::string>& lines) {
    lines.clear();
    size_t i = 0;
    while (lines.size() < needed && i < data.size()) {
        size_t end = data.find_first_of("\r\n", i);
        if (end == std::string::npos) end = data.size();
        lines.push_back(data.substr(i, end - i));
        i = end;
        if (i < data.size() && data[i] == '\r')
            ++i;
        else if (i < data.size()) {
            ++i;
            continue;
        }
        if (i < data.size() && data[i] == '\n') ++i;
    }
    if (lines.size() < needed) return false;
    for (const std::string& l : lines)
        if (l.find('\0') != std::string::npos) return false;
    return true;
}

// BASIC's VAL: leading blanks, a sign, digits, a fraction and an exponent;
// stops at the first character that does not fit; 0 when nothing does.
double basic_val(std::string_view s) {
    std::string t;
    for (char c : s)
        if (c != ' ') t += c;  // VAL ignores blanks anywhere
    size_t i = 0;
    std::string num;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) num += t[i++];
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') num += t[i++];
    if (i < t.size() && t[i] == '.') {
        num += t[i++];
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') num += t[i++];
    }
    if (i + 1 < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) exp += t[j++];
        if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            while (j < t.size() && t[j] >= '0' && t[j] <= '9' && exp.size() < 6) exp += t[j++];
            num += exp;
        }
    }
    return std::strtod(num.c_str(), nullptr);
}

// To the nearest whole number, halves to the even neighbour, saturating.
long round_even(double v, long lo, long hi) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
    return long(std::clamp(r, double(lo), double(hi)));
}

std::string last_char(const std::string& s) { return s.empty() ? "" : s.substr(s.size() - 1); }

std::string rtrim_blanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string word(const std::vector<std::string>& words, size_t n) {
    return n >= 1 && n <= words.size() ? words[n - 1] : "";
}

// DORINFOn.DEF: the node is the file name's number (DORINFO1.DEF is node 1).
std::string dorinfo_node(const std::string& path) {
    size_t at = path.rfind("DORINFO");
    std::string digits;
    for (size_t i = at + 7; at != std::string::npos && i < path.size() && digits.size() < 5; ++i) {
        if (path[i] < '0' || path[i] > '9') break;
        digits += path[i];
    }
    return digits;
}

}  // namespace

// Each kind's reader takes the file's lines (line(1) is the first) and, for
// the lines past those it must hold, the whole text. A field the door relies
// on that cannot be read as it stands becomes a note for the sysop.
struct DropLines {
    const std::vector<std::string>& lines;
    const std::string& data;
    std::vector<std::string>& notes;
    const std::string& operator()(size_t n) const { return lines[n - 1]; }
    void note(const std::string& where, std::string_view value, const std::string& what) const {
        notes.push_back(where + " \"" + std::string(value.substr(0, 80)) + "\": " + what);
    }
};

namespace {

std::string line_name(size_t n) { return "line " + std::to_string(n); }

// A number where text_to_long finds one: blanks, a sign and a digit, or "&".
bool holds_number(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    if (text[i] == '&') return true;
    if (text[i] == '-') ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The minutes left as the door takes them: BBSes write huge values for
// unlimited callers, which the clock's 16-bit minutes cannot hold, so more
// than 32767 is 32767 and a negative count is 0. text: as the kind keeps it
// when it is taken unchanged.
constexpr long MOST_MINUTES = 32767;
std::string taken_minutes(const DropLines& line, const std::string& where, std::string_view value, long minutes,
                          std::string text) {
    if (minutes > MOST_MINUTES) {
        line.note(where, value, std::to_string(minutes) + " minutes left, taken as " + std::to_string(MOST_MINUTES));
        return std::to_string(MOST_MINUTES);
    }
    if (minutes < 0) {
        line.note(where, value, std::to_string(minutes) + " minutes left, taken as 0");
        return "0";
    }
    return text;
}

// The minutes of a line that holds them as a number.
std::string minutes_line(const DropLines& line, const std::string& where, const std::string& value) {
    if (!holds_number(value)) {
        line.note(where, value, "not a number of minutes: the call has no time");
        return value;
    }
    return taken_minutes(line, where, value, long(text_to_long(value)), value);
}

// A field with words of its own (DOOR.SYS's GR and NG) that holds none of them.
void expect_word(const DropLines& line, size_t n, std::initializer_list<const char*> words, const char* what) {
    for (const char* w : words)
        if (line(n) == w) return;
    line.note(line_name(n), line(n), std::string("not a ") + what);
}

void expect_number(const DropLines& line, size_t n, const char* what) {
    if (!holds_number(line(n))) line.note(line_name(n), line(n), std::string("not a number for ") + what);
}

void read_dorinfo(const DropLines& line, CallerRecord& c) {
    c.node = dorinfo_node(c.drop_file_path);
    c.comm_port = last_char(line(4));
    c.connect_speed = line(5);
    c.caller_name = line(7) + " " + line(8);
    c.graphics = line(10);
    expect_number(line, 10, "the emulation");
    c.minutes_left = minutes_line(line, line_name(12), line(12));
}

void read_door_sys(const DropLines& line, CallerRecord& c) {
    c.node = line(4);
    c.comm_port = line(1).size() >= 4 ? line(1).substr(3, 1) : "";
    c.connect_speed = line(2) + " Baud";
    c.caller_name = line(10);
    c.minutes_left = minutes_line(line, line_name(19), line(19));
    c.graphics = line(20) == "GR" || line(20) == "RIP" ? "1" : "";
    expect_word(line, 20, {"GR", "RIP", "NG", "7E"}, "graphics mode (GR, NG, RIP, 7E)");
}

void read_info_bbs(const DropLines& line, CallerRecord& c) {
    c.caller_name = line(1);
    c.connect_speed = line(2);
    c.comm_port = line(3);
    if (line(5) == "TRUE") c.comm_port = "0";
    c.minutes_left = minutes_line(line, line_name(7), line(7));
    c.graphics = line(8) == "TRUE" ? "1" : "";
    expect_word(line, 8, {"TRUE", "FALSE"}, "graphics flag (TRUE, FALSE)");
}

void read_callinfo(const DropLines& line, CallerRecord& c) {
    c.caller_name = line(1);
    long code = round_even(basic_val(line(2)), -32768, 32767);
    static const char* speeds[] = {"300 Baud", "1200 Baud", "9600 Baud", "2400 Baud"};  // codes 1 to 4
    c.connect_speed = code >= 1 && code <= 4 ? speeds[code - 1] : number_text(int(code));
    c.minutes_left = minutes_line(line, line_name(5), line(5));
    c.graphics = line(6) == "MONO" ? "" : "1";
    c.comm_port = last_char(line(29));
    if (line(28) == "LOCAL") c.comm_port = "0";
}

void read_sf_dat(const DropLines& line, CallerRecord& c) {
    c.caller_name = line(2);
    c.connect_speed = line(5) + " Baud";
    c.comm_port = line(6);
    c.minutes_left = minutes_line(line, line_name(7), line(7));
    c.graphics = line(10) == "TRUE" ? "1" : "";
    expect_word(line, 10, {"TRUE", "FALSE"}, "graphics flag (TRUE, FALSE)");
}

void read_chain_txt(const DropLines& line, CallerRecord& c) {
    c.caller_name = line(3);
    c.graphics = line(14);
    expect_number(line, 14, "the emulation");
    long seconds = round_even(basic_val(line(16)), -2147483647L - 1, 2147483647L);
    long minutes = seconds / 60;  // the fraction dropped, toward zero
    c.minutes_left = " " + taken_minutes(line, line_name(16), line(16), minutes, std::to_string(minutes));
    c.connect_speed = line(20);
    c.comm_port = line(21);
}

void read_dobbs_bat(const DropLines& line, CallerRecord& c) {
    std::vector<std::string> w;
    int count = 3;
    split_words(line(1), w, count, ' ');
    c.connect_speed = word(w, 2);
    c.comm_port = word(w, 3);
    c.caller_name = "Unknown";
    c.caller_location = "";
    c.graphics = "1";
    c.minutes_left = "180";
}

void read_gtuser_bbs(const DropLines& line, CallerRecord& c) {
    std::vector<std::string> w;
    int count = 10;
    split_words(line(1), w, count, ' ');
    bool comma = word(w, 3).find(',') != std::string::npos;
    size_t n = comma ? 3 : 4;
    std::string speed = word(w, n + 1);
    size_t first_comma = speed.find(',');
    if (first_comma != std::string::npos) speed.erase(0, first_comma + 1);
    c.connect_speed = speed;
    c.caller_name = word(w, 2) + (comma ? "" : " " + word(w, 3));
    c.caller_location = "";
    c.graphics = line(1).find(" ANSI ") != std::string::npos ? "1" : "0";
    c.minutes_left = minutes_line(line, "line 1 word " + std::to_string(n + 4), word(w, n + 4));
}

// DOOR32.SYS line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 full graphics, or
// (Maximus) the word; RIP and full graphics are ANSI here. Empty: unknown.
std::string door32_emulation(std::string_view text) {
    const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    const std::string e = a == std::string_view::npos ? "" : upper(text.substr(a, b - a + 1));
    if (e == "0" || e == "1" || e == "2") return e;
    if (e == "3" || e == "4") return "1";
    static const char* const words[] = {"ASCII", "ANSI", "AVATAR", "RIP"};
    for (int i = 0; i < 4; ++i)
        if (e == words[i]) return i == 3 ? "1" : std::to_string(i);
    return "";
}

void read_door32_sys(const DropLines& line, CallerRecord& c) {
    c.door32_comm_type = line(1);
    c.door32_handle = line(2);
    c.door32_bbs = line(4);
    c.comm_port = "1";  // it always describes a remote caller
    c.connect_speed = line(3) + " Baud";
    c.caller_name = line(6);
    if (line(4).rfind("WWIV", 0) == 0) {  // WWIV writes seconds there, under a comment saying minutes
        long seconds = round_even(basic_val(line(9)), -2147483647L - 1, 2147483647L);
        c.minutes_left = taken_minutes(line, line_name(9), line(9), seconds / 60, std::to_string(seconds / 60));
    } else {
        c.minutes_left = minutes_line(line, line_name(9), line(9));
    }
    c.graphics = door32_emulation(line(10));
    if (c.graphics.empty()) line.note(line_name(10), line(10), "not an emulation (0 to 4, ASCII, ANSI, AVATAR, RIP)");
    // line 11, the node, is not needed for the call: a ten-line file stays usable
    if (std::vector<std::string> more; take_lines(line.data, 11, more)) c.node = more[10];
}

// The 127-byte PCBOARD record; position 126 is the last one read.
void read_pcboard(const DropLines& line, CallerRecord& c) {
    const std::string& data = line.data;
    auto at = [&](size_t pos) { return uint8_t(data[pos - 1]); };
    c.graphics = at(12) == 'Y' ? "1" : "";
    c.connect_speed = rtrim_blanks(data.substr(18, 5));
    c.caller_name = rtrim_blanks(data.substr(84, 25));
    const int minutes = int(at(110)) | int(at(111)) << 8;  // low byte first
    c.minutes_left = taken_minutes(line, "bytes 110-111", std::to_string(minutes), minutes, number_text(minutes));
    c.comm_port = std::string(1, char(at(126)));
}

// Every kind the door reads, in the order their paths are tested: the kind,
// its name for the sysop, its path's match, the lines it needs (or the
// record's bytes) and its reader.
// clang-format off
const DropFileKindRow KINDS[] = {
    {DROP_DORINFO,    "DORINFO*.DEF", {"DORINFO"},              12,   0, read_dorinfo},
    {DROP_DOOR_SYS,   "DOOR.SYS",     {"DOOR.SYS"},             20,   0, read_door_sys},
    {DROP_INFO_BBS,   "*INFO.BBS",    {"INFO.BBS", {}, true},    8,   0, read_info_bbs},
    {DROP_CALLINFO,   "CALLINFO.BBS", {"CALLINF"},              29,   0, read_callinfo},
    {DROP_SF_DAT,     "SF*.DAT",      {"SF", ".DAT"},           10,   0, read_sf_dat},
    {DROP_CHAIN_TXT,  "CHAIN.TXT",    {"CHAIN.TXT"},            21,   0, read_chain_txt},
    {DROP_PCBOARD,    "PCBOARD.SYS",  {"PCBOARD"},               0, 126, read_pcboard},
    {DROP_DOBBS_BAT,  "DOBBS.BAT",    {"DOBBS.BAT"},             1,   0, read_dobbs_bat},
    {DROP_GTUSER_BBS, "GTUSER.BBS",   {"GTUSER.BBS"},            1,   0, read_gtuser_bbs},
    {DROP_DOOR32_SYS, "DOOR32.SYS",   {"DOOR32.SYS"},           10,   0, read_door32_sys},
};
// clang-format on

bool path_matches(const DropPathMatch& m, const std::string& path) {
    if (m.at_end) return ends_with(path, m.part);
    return contains(path, m.part) && (m.also.empty() || contains(path, m.also));
}

// The kind from the path: the tests in order, the last match decides.
const DropFileKindRow* kind_of(const std::string& path) {
    const DropFileKindRow* kind = nullptr;
    for (const DropFileKindRow& k : KINDS)
        if (path_matches(k.path, path)) kind = &k;
    return kind;
}

bool read_kind(const DropFileKindRow& kind, const std::string& data, CallerRecord& c, std::vector<std::string>& notes) {
    std::vector<std::string> l;
    if (data.size() < kind.bytes_needed || !take_lines(data, kind.lines_needed, l)) return false;
    kind.read(DropLines{l, data, notes}, c);
    return true;
}

}  // namespace

std::span<const DropFileKindRow> drop_file_kinds() { return KINDS; }

std::string drop_file_kind_names() {
    std::string names;
    for (const DropFileKindRow& k : KINDS)
        names += (names.empty() ? "" : &k == std::end(KINDS) - 1 ? " and " : ", ") + std::string(k.name);
    return names;
}

void split_words(std::string_view text, std::vector<std::string>& words, int& count, char separator) {
    words.clear();
    int wanted = count;
    size_t start = 0;
    while (int(words.size()) < wanted) {
        size_t p = text.find(separator, start);
        if (p == std::string_view::npos) break;
        words.emplace_back(text.substr(start, p - start));
        start = p + 1;
    }
    if (int(words.size()) < wanted && !text.empty()) words.emplace_back(text.substr(std::min(start, text.size())));
    count = int(words.size());
}

// why: for the sysop, when the file is not usable.
static bool parse_drop_file(std::string_view path, CallerRecord& c, std::string& why) {
    std::string command_port = c.comm_port;
    c = CallerRecord{};
    c.comm_port = command_port;
    c.drop_file_path = upper(path);
    c.drop_file_kind = -1;
    if (c.drop_file_path.empty()) {
        c.drop_file_path = "No file Name";
        c.drop_file_kind = DROP_NONE;
        c.caller_name = "Unknown";
        c.caller_location = "Nowhere";
        c.connect_speed = "0 BAUD,N,8,1";
        c.comm_port = "0";
        c.graphics = "1";
        c.minutes_left = "20";
        return true;
    }
    if (resolve_path(c.drop_file_path).empty()) {
        why = "No such file or directory";
        return false;
    }
    if (!file_exists(c.drop_file_path)) {
        why = "not a file";
        return false;
    }
    const DropFileKindRow* kind = kind_of(c.drop_file_path);
    if (!kind) {
        why = "its name is none of the kinds the door reads";
        return false;
    }
    std::string data;
    if (!file_read_all(c.drop_file_path, data, DROP_FILE_MAX_BYTES, why)) {
        return false;
    }
    std::vector<std::string> notes;
    if (!read_kind(*kind, data, c, notes)) {
        why = "it ends before the lines its kind needs, or holds binary data";
        return false;
    }
    for (const std::string& n : notes) c.drop_file_notes.push_back("the drop file " + std::string(path) + ", " + n);
    c.drop_file_kind = kind->kind;
    return true;
}

bool parse_drop_file(std::string_view path, CallerRecord& c) {
    std::string why;
    return parse_drop_file(path, c, why);
}

void read_drop_file(CallerRecord& caller, std::string_view path, Machine& machine) {
    std::string why;
    if (parse_drop_file(path, caller, why)) {
        machine.record.node = text_to_long(caller.node);
        for (const std::string& n : caller.drop_file_notes) sysop_notice(machine, n);
        return;
    }
    caller.drop_file_kind = -1;
    call_ended_by(machine.record, CallEnd::DROP_FILE_ERROR);
    // the path as the BBS gave it: the upper-cased one is another file on Linux
    const std::string from =
        path_is_absolute(path) ? "" : "resolved against the door's directory " + door_directory() + ": ";
    sysop_error_message(machine, "ERROR: " + std::string(path) + " not found or BBS type not recognized.", from + why);
    throw CallEnded{0};
}
