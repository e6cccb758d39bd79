#include "startup/import_fortunes.h"

#include <algorithm>
#include <cstdint>

#include "jokes/joke_file.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace {

constexpr size_t PAGE_COLS = 80;
constexpr size_t TAB_STOP = 8;
constexpr size_t MAX_TOPIC_NAME = 65;         // "-(" NAME " JOKES)" within the 74 a header may take
constexpr size_t MAX_FILE_BYTES = 64u << 20;  // fortune files are a few hundred KiB
constexpr long MAX_JOKES = 32767;             // the joke pointer is a 16-bit count
constexpr char NO_BREAK_SPACE = '\xFF';       // a blank the reader does not trim
constexpr char32_t DROPPED = 0xFFFFFFFF;      // a character that leaves nothing

// Windows-1252's letters in 80h-9Fh, where Latin-1 has only control codes:
// files said to be Latin-1 are mostly this.
const char32_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// U+00C0-U+017F without a CP437 glyph: the plain letter under the accent
// ('?' where a longer look-alike below stands in).
constexpr std::string_view LATIN_LETTERS =
    "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLl"
    "NnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

struct LookAlike {
    char32_t from;
    const char* to;
};
// Sorted by code point.
const LookAlike LOOK_ALIKES[] = {
    {0x00A4, "?"},  {0x00A6, "|"},  {0x00A8, "\""}, {0x00A9, "(c)"},  {0x00AD, "-"},   {0x00AE, "(R)"}, {0x00AF, "-"},
    {0x00B3, "3"},  {0x00B4, "'"},  {0x00B8, ","},  {0x00B9, "1"},    {0x00BE, "3/4"}, {0x00DE, "Th"},  {0x00FE, "th"},
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x0152, "OE"}, {0x0153, "oe"},   {0x02C6, "^"},   {0x02DC, "~"},   {0x2002, " "},
    {0x2003, " "},  {0x2004, " "},  {0x2005, " "},  {0x2006, " "},    {0x2007, " "},   {0x2008, " "},   {0x2009, " "},
    {0x200A, " "},  {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"},    {0x2013, "-"},   {0x2014, "--"},  {0x2015, "--"},
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, ","},  {0x201B, "'"},    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},
    {0x201F, "\""}, {0x2020, "+"},  {0x2021, "+"},  {0x2022, "\xF9"}, {0x2026, "..."}, {0x2030, "%."},  {0x2032, "'"},
    {0x2033, "\""}, {0x2039, "<"},  {0x203A, ">"},  {0x20AC, "EUR"},  {0x2122, "TM"},  {0x2190, "<-"},  {0x2192, "->"},
    {0x2212, "-"},  {0x2260, "/="},
};

// A character as the bytes that show it on the page; false when that is not
// its own glyph (a look-alike, '?', or nothing).
bool cp437_text(char32_t u, std::string& out) {
    if (u >= 0x20 && u < 0x7F) {
        out.push_back(char(u));
        return true;
    }
    if (u >= 0x80) {
        if (uint8_t b = unicode_cp437(u)) {
            out.push_back(char(b));
            return true;
        }
    }
    if (u >= 0xC0 && u < 0xC0 + LATIN_LETTERS.size() && LATIN_LETTERS[u - 0xC0] != '?') {
        out.push_back(LATIN_LETTERS[u - 0xC0]);
        return false;
    }
    const LookAlike* end = std::end(LOOK_ALIKES);
    const LookAlike* hit =
        std::lower_bound(std::begin(LOOK_ALIKES), end, u, [](const LookAlike& l, char32_t c) { return l.from < c; });
    if (hit != end && hit->from == u) {
        out += hit->to;
        return false;
    }
    // combining accents, zero-width characters and control codes leave nothing
    const bool invisible = (u >= 0x0300 && u <= 0x036F) || (u >= 0x200B && u <= 0x200F) || u == 0x2060 || u == 0xFEFF ||
                           u < 0x20 || (u >= 0x7F && u < 0xA0);
    if (!invisible) out.push_back('?');
    return false;
}

bool all_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    char32_t u;
    for (size_t i = 0, n = text.size(); i < n;) {
        size_t len = utf8_sequence(p + i, n - i, u);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

struct Converted {
    std::string text;
    long replaced = 0;
};

// One source line (UTF-8 or Latin-1, a trailing CR gone) as CP437 bytes in
// one pass: backspaces overstrike (the old way to underline or embolden:
// the last character written stands), tabs go to the next stop of 8, and
// every character becomes its CP437 byte or bytes. What each character
// left is kept as a byte count (its top bit: it was replaced) so that a
// backspace can take it back; nothing of the line is held four bytes a
// character.
Converted convert_line(std::string_view raw, bool utf8) {
    constexpr uint8_t REPLACED = 0x80;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Converted c;
    std::string lengths;  // one byte per character shown so far
    c.text.reserve(raw.size());
    lengths.reserve(raw.size());
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    for (size_t i = 0, n = raw.size(); i < n;) {
        char32_t u = p[i];
        size_t len = 1;
        if (utf8) {
            len = std::max<size_t>(utf8_sequence(p + i, n - i, u), 1);
        } else if (u >= 0x80 && u < 0xA0) {
            u = WINDOWS_1252_HIGH[u - 0x80];
            if (u == 0) u = DROPPED;
        }
        i += len;
        if (u == 8) {
            if (!lengths.empty()) {
                c.text.resize(c.text.size() - (uint8_t(lengths.back()) & ~REPLACED));
                lengths.pop_back();
            }
        } else if (u == '\t') {
            const size_t blanks = TAB_STOP - lengths.size() % TAB_STOP;
            c.text.append(blanks, ' ');
            lengths.append(blanks, char(1));
        } else {
            const size_t before = c.text.size();
            const bool own = u != DROPPED && cp437_text(u, c.text);
            lengths.push_back(char((c.text.size() - before) | (own ? 0 : REPLACED)));
        }
    }
    for (char l : lengths)
        if (uint8_t(l) & REPLACED) ++c.replaced;
    while (!c.text.empty() && c.text.back() == ' ') c.text.pop_back();
    return c;
}

// Would the reader take this body line for anything but a line of its
// joke? Only what one page line can hold is looked at: a longer text is
// written a page line at a time.
bool read_as_body(std::string_view text) {
    JokeLine line;
    make_joke_line(text.substr(0, PAGE_COLS), line);
    std::string_view page_text;
    LineClass cls = classify_joke_line(line, page_text);
    return cls == LineClass::BODY || cls == LineClass::DASH_LINE;
}

// Writes a line as page lines of at most 80 characters, broken at the last
// blank that fits (or at 80 where there is none); true when it took more
// than one. The first page line of a joke gets its "="; a body line that
// starts with blanks keeps them behind a no-break space, and one the reader
// would take for a comment, a joke start or a topic gets one in front.
// Each page line costs only its own length, however long the line.
bool write_wrapped(std::string& out, std::string_view text, bool joke_start) {
    // text holds more than blanks; an indent as wide as the page cannot be
    // shown, and the text then starts at the left
    size_t indent = text.find_first_not_of(' ');
    if (indent >= PAGE_COLS - 1) {
        text.remove_prefix(indent);
        indent = 0;
    }
    bool first = true;
    for (;;) {
        // a blank in front becomes the no-break space, in place
        const bool blank_first = text[0] == ' ' && !(first && joke_start);
        std::string_view prefix;
        if (first && joke_start)
            prefix = "=";
        else if (!blank_first && !read_as_body(text))
            prefix = std::string_view(&NO_BREAK_SPACE, 1);
        const size_t room = PAGE_COLS - (prefix == "=" ? 0 : prefix.size());
        auto put = [&](std::string_view piece) {
            out += prefix;
            if (blank_first) {
                out.push_back(NO_BREAK_SPACE);
                piece.remove_prefix(1);
            }
            out += piece;
            out += "\r\n";
        };
        if (text.size() <= room) {
            put(text);
            return !first;
        }
        // a break inside the indent would leave a line of blanks
        size_t cut = text.substr(0, room + 1).find_last_of(' ');
        if (cut == std::string_view::npos || cut <= indent) cut = room;
        size_t end = cut;
        while (end > 0 && text[end - 1] == ' ') --end;
        put(text.substr(0, end));
        size_t next = text.find_first_not_of(' ', cut);
        if (next == std::string_view::npos) return true;
        text.remove_prefix(next);
        indent = 0;
        first = false;
    }
}

void add_fortune(FortuneImport& import, const std::vector<std::string_view>& lines, bool utf8) {
    if (lines.empty()) return;  // two "%" lines in a row: no fortune, as the index counts them
    std::string out;
    bool started = false;
    long replaced = 0, wrapped = 0;
    for (std::string_view raw : lines) {
        Converted c = convert_line(raw, utf8);
        replaced += c.replaced;
        if (c.text.empty()) continue;  // the door spaces jokes itself
        if (write_wrapped(out, c.text, !started)) ++wrapped;
        started = true;
    }
    import.replaced += replaced;
    if (!started) {
        ++import.empty_fortunes;
        return;
    }
    import.wrapped += wrapped;
    ++import.fortunes;
    import.joke_file += out;
}

std::string base_name(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string number(long n) { return std::to_string(n); }

std::string count_of(long n, const char* thing) { return number(n) + " " + thing + (n == 1 ? "" : "s"); }

// strfile's index: a version word of 1 or 2, big-endian, and binary counts.
bool looks_like_index(std::string_view text) {
    if (text.size() < 24) return false;
    if (text[0] != 0 || text[1] != 0 || text[2] != 0 || (text[3] != 1 && text[3] != 2)) return false;
    return true;
}

std::string topic_line(std::string topic) {
    if (topic.size() > MAX_TOPIC_NAME) topic.resize(MAX_TOPIC_NAME);
    while (!topic.empty() && topic.back() == ' ') topic.pop_back();
    if (topic.empty()) topic = "FORTUNE";
    if (topic.ends_with("JOKES")) return "-(" + topic + ")";
    return "-(" + topic + " JOKES)";
}

}  // namespace

std::string fortune_topic_header(std::string_view file_name) {
    std::string name = base_name(file_name);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    std::string topic;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
            topic.push_back(c);
        else if ((c == '_' || c == ' ' || c == '.') && !topic.empty() && topic.back() != ' ')
            topic.push_back(' ');
    }
    return topic_line(topic);
}

std::string named_topic_header(std::string_view name) {
    Converted c = convert_line(name, all_utf8(name));
    std::string topic;
    for (char ch : c.text) {
        if (ch == NO_BREAK_SPACE) ch = ' ';
        if (ch != ' ' || !topic.empty()) topic.push_back(ch);
    }
    return topic_line(topic);
}

void import_fortune_file(FortuneImport& import, std::string_view header, std::string_view text, bool rot13) {
    std::string decoded;
    if (rot13) {
        decoded.assign(text);
        for (char& c : decoded) {
            if (c >= 'a' && c <= 'z')
                c = char('a' + (c - 'a' + 13) % 26);
            else if (c >= 'A' && c <= 'Z')
                c = char('A' + (c - 'A' + 13) % 26);
        }
        text = decoded;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    const bool utf8 = all_utf8(text);
    ++import.files;
    import.joke_file += std::string(header) + "\r\n";
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line == "%" || line == "%\r") {
            add_fortune(import, lines, utf8);
            lines.clear();
        } else {
            lines.push_back(line);
        }
    }
    add_fortune(import, lines, utf8);
}

std::string fortune_import_summary(const FortuneImport& import) {
    std::string s = "grinbox --import-fortunes: " + count_of(import.files, "file") + ", " +
                    count_of(import.fortunes, "fortune") + ", " + count_of(import.wrapped, "line") + " wrapped, " +
                    count_of(import.replaced, "character") + " replaced";
    if (import.empty_fortunes > 0) s += ", " + count_of(import.empty_fortunes, "empty fortune") + " left out";
    if (import.skipped > 0) s += ", " + number(import.skipped) + " skipped (.dat or .u8 beside its fortune file)";
    s += "\n";
    if (import.fortunes > MAX_JOKES)
        s += "grinbox --import-fortunes: more than 32767 jokes: the door cannot count past joke 32767, "
             "so callers never resume beyond it; import fewer files\n";
    return s;
}

namespace {

// strfile's index (NAME.dat) and Debian's UTF-8 link (NAME.u8) beside the
// fortune file NAME: the same fortunes again, or none.
bool beside_its_fortune_file(std::string_view path, const std::vector<std::string>& all) {
    for (std::string_view suffix : {".dat", ".u8"}) {
        if (!path.ends_with(suffix)) continue;
        std::string_view base = path.substr(0, path.size() - suffix.size());
        if (!base.empty() && base.back() != '/' && std::find(all.begin(), all.end(), base) != all.end()) return true;
    }
    return false;
}

// What one argument stands for: a file, or a directory's fortune files in
// name order (dot files, directories and the files above left out).
bool expand_argument(const FortuneSource& source, std::vector<FortuneSource>& files, long& skipped,
                     std::string& message) {
    if (!file_is_directory(source.path)) {
        files.push_back(source);
        return true;
    }
    std::vector<std::string> names;
    std::string why;
    if (!file_list_directory(source.path, names, why)) {
        message = "grinbox: " + source.path + ": the directory cannot be read (" + why + ")\n";
        return false;
    }
    std::sort(names.begin(), names.end());
    const std::string dir = source.path.ends_with('/') ? source.path : source.path + "/";
    std::vector<std::string> paths;
    for (const std::string& name : names)
        if (name[0] != '.' && !file_is_directory(dir + name)) paths.push_back(dir + name);
    for (const std::string& path : paths) {
        if (beside_its_fortune_file(path, paths))
            ++skipped;
        else
            files.push_back({path, source.topic});
    }
    if (paths.empty()) {
        message = "grinbox: " + source.path + ": a directory with no fortune file in it\n";
        return false;
    }
    return true;
}

}  // namespace

int import_fortunes(const std::vector<FortuneSource>& sources, bool rot13, std::string& joke_file,
                    std::string& message) {
    joke_file.clear();
    message.clear();
    if (sources.empty()) {
        message = "grinbox: --import-fortunes needs at least one fortune file\n";
        return IMPORT_FORTUNES_UNREADABLE;
    }
    // a shell's fortunes/* names the indexes and links too
    std::vector<std::string> named;
    for (const FortuneSource& s : sources) named.push_back(s.path);
    std::vector<FortuneSource> files;
    long skipped = 0;
    for (const FortuneSource& s : sources) {
        if (beside_its_fortune_file(s.path, named))
            ++skipped;
        else if (!expand_argument(s, files, skipped, message))
            return IMPORT_FORTUNES_UNREADABLE;
    }
    FortuneImport import;
    import.skipped = skipped;
    std::string text, why;
    for (const FortuneSource& file : files) {
        const std::string& path = file.path;
        switch (file_read_whole(path, text, MAX_FILE_BYTES + 1, why)) {
        case FileRead::READ: break;
        case FileRead::MISSING: message = "grinbox: " + path + ": no such file\n"; return IMPORT_FORTUNES_UNREADABLE;
        case FileRead::NOT_A_FILE: message = "grinbox: " + path + ": not a file\n"; return IMPORT_FORTUNES_UNREADABLE;
        case FileRead::UNREADABLE:
            message = "grinbox: " + path + ": cannot be read (" + why + ")\n";
            return IMPORT_FORTUNES_UNREADABLE;
        }
        if (text.size() > MAX_FILE_BYTES) {
            message = "grinbox: " + path + ": too large for a fortune file\n";
            return IMPORT_FORTUNES_UNREADABLE;
        }
        if (looks_like_index(text)) {
            message = "grinbox: " + path + ": an index (.dat) made by strfile, not a fortune file\n";
            return IMPORT_FORTUNES_UNREADABLE;
        }
        const std::string header = file.topic.empty() ? fortune_topic_header(path) : named_topic_header(file.topic);
        import_fortune_file(import, header, text, rot13);
    }
    joke_file = std::move(import.joke_file);
    message = fortune_import_summary(import);
    return IMPORT_FORTUNES_GOOD;
}
