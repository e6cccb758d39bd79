#include "startup/import_fortunes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "jokes/joke_file.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace {

constexpr size_t PAGE_COLS = 80;
constexpr size_t TAB_STOP = 8;
constexpr size_t MAX_TOPIC_NAME = 65;     // "-(" NAME " JOKES)" within the 74 a header may take
constexpr long MAX_JOKES = 32767;         // the joke pointer is a 16-bit count
constexpr char NO_BREAK_SPACE = '\xFF';   // a blank the reader does not trim
constexpr char32_t DROPPED = 0xFFFFFFFF;  // a character that leaves nothing
constexpr uint8_t REPLACED = 0x80;        // a character's byte count: not its own glyph
// A backspace takes back a character of the line up to this many before
// the last; further back the text has gone on to the page.
constexpr size_t BACKSPACE_REACH = 1 << 16;
constexpr size_t READ_BLOCK = 1 << 16;
constexpr size_t WRITE_BLOCK = 1 << 16;
// The first line of every joke file the importer writes (a comment to the
// door), so that a later import never takes one for fortunes.
constexpr std::string_view IMPORTED_MARK = "% Made by grinbox --import-fortunes";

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

// The bytes a UTF-8 sequence takes, from its first byte (1 for a byte that
// starts none).
size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xF4) return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return 1;
}

// How many bytes at p are whole UTF-8 sequences, up to one that the end
// cuts short; bad when a byte is no UTF-8.
size_t utf8_whole(const unsigned char* p, size_t n, bool& bad) {
    char32_t u;
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (i + utf8_length(p[i]) > n) break;
        size_t len = utf8_sequence(p + i, n - i, u);
        if (len == 0) {
            bad = true;
            break;
        }
        i += len;
    }
    return i;
}

bool all_utf8(std::string_view text) {
    bool bad = false;
    return utf8_whole(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bad) == text.size() && !bad;
}

char rot13(char c) {
    if (c >= 'a' && c <= 'z') return char('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') return char('A' + (c - 'A' + 13) % 26);
    return c;
}

// One source line (UTF-8 or Latin-1, a trailing CR gone) as CP437 bytes,
// given in pieces: backspaces overstrike (the old way to underline or
// embolden: the last character written stands), tabs go to the next stop
// of 8, and every character becomes its CP437 byte or bytes. What each
// character left is kept as a byte count (REPLACED: it was replaced) while
// a backspace can still take it back; what no backspace can reach any more
// goes to done, so that a line of any length costs only its reach.
struct LineText {
    bool utf8 = false;
    bool rot13 = false;
    std::string tail;             // the characters a backspace can take back, as bytes
    std::string lengths;          // one byte per character of tail
    size_t gone = 0;              // characters of the line before tail
    size_t odd = 0;               // characters in tail that are not one byte of their own
    long replaced = 0;            // characters in done not shown by their own glyph
    std::string done;             // the line's bytes that stand, for the page
    unsigned char carry[8] = {};  // a UTF-8 sequence that the piece cut short
    size_t carried = 0;
};

void line_settle(LineText& t, size_t characters) {
    size_t bytes = characters;
    if (t.odd > 0) {
        bytes = 0;
        for (size_t i = 0; i < characters; ++i) {
            const auto l = uint8_t(t.lengths[i]);
            bytes += l & ~REPLACED;
            if (l != 1) --t.odd;
            if (l & REPLACED) ++t.replaced;
        }
    }
    t.done.append(t.tail, 0, bytes);
    t.tail.erase(0, bytes);
    t.lengths.erase(0, characters);
    t.gone += characters;
}

void line_character(LineText& t, char32_t u) {
    if (u == 8) {
        if (!t.lengths.empty()) {
            const auto l = uint8_t(t.lengths.back());
            t.tail.resize(t.tail.size() - (l & ~REPLACED));
            t.lengths.pop_back();
            if (l != 1) --t.odd;
        }
        return;
    }
    if (u == '\t') {
        const size_t blanks = TAB_STOP - (t.gone + t.lengths.size()) % TAB_STOP;
        t.tail.append(blanks, ' ');
        t.lengths.append(blanks, char(1));
    } else {
        const size_t before = t.tail.size();
        const bool own = u != DROPPED && cp437_text(u, t.tail);
        const auto l = uint8_t((t.tail.size() - before) | (own ? 0 : REPLACED));
        t.lengths.push_back(char(l));
        if (l != 1) ++t.odd;
    }
    if (t.lengths.size() >= 2 * BACKSPACE_REACH) line_settle(t, BACKSPACE_REACH);
}

// The characters of p[0..n), up to a UTF-8 sequence cut short by n (unless
// the line ends there): the count of bytes taken.
size_t line_decode(LineText& t, const unsigned char* p, size_t n, bool line_ends) {
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x7F) {  // most of any file: runs of characters that are their own byte
            size_t end = i + 1;
            const size_t most = std::min(n, i + 2 * BACKSPACE_REACH - t.lengths.size());
            while (end < most && p[end] >= 0x20 && p[end] < 0x7F) ++end;
            const size_t at = t.tail.size();
            t.tail.append(reinterpret_cast<const char*>(p + i), end - i);
            if (t.rot13)
                for (size_t k = at; k < t.tail.size(); ++k) t.tail[k] = rot13(t.tail[k]);
            t.lengths.append(end - i, char(1));
            if (t.lengths.size() >= 2 * BACKSPACE_REACH) line_settle(t, BACKSPACE_REACH);
            i = end;
            continue;
        }
        char32_t u = b;
        size_t len = 1;
        if (t.utf8) {
            if (!line_ends && i + utf8_length(b) > n) break;
            len = std::max<size_t>(utf8_sequence(p + i, n - i, u), 1);
        } else if (u >= 0x80 && u < 0xA0) {
            u = WINDOWS_1252_HIGH[u - 0x80];
            if (u == 0) u = DROPPED;
        }
        i += len;
        line_character(t, u);
    }
    return i;
}

void line_bytes(LineText& t, std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    size_t n = piece.size();
    if (t.carried > 0) {
        // the sequence cut short, completed from the piece: at most 8 bytes
        // hold it and whatever follows it among them
        const size_t added = std::min(n, sizeof t.carry - t.carried);
        std::memcpy(t.carry + t.carried, p, added);
        const size_t held = t.carried + added;
        const size_t used = line_decode(t, t.carry, held, false);
        if (used < t.carried) {  // still short: the piece was smaller than the rest of it
            std::memmove(t.carry, t.carry + used, held - used);
            t.carried = held - used;
            return;
        }
        p += used - t.carried;
        n -= used - t.carried;
        t.carried = 0;
    }
    const size_t used = line_decode(t, p, n, false);
    std::memcpy(t.carry, p + used, n - used);
    t.carried = n - used;
}

// The line is whole: everything in it stands.
void line_end(LineText& t) {
    line_decode(t, t.carry, t.carried, true);
    t.carried = 0;
    line_settle(t, t.lengths.size());
}

void line_clear(LineText& t) {
    t.tail.clear();
    t.lengths.clear();
    t.done.clear();
    t.gone = t.odd = 0;
    t.replaced = 0;
    t.carried = 0;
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

// A line's CP437 bytes, given a few at a time, written as page lines of at
// most 80 characters, broken at the last blank that fits (or at 80 where
// there is none). The first page line of a joke gets its "="; a body line
// that starts with blanks keeps them behind a no-break space, and one the
// reader would take for a comment, a joke start or a topic gets one in
// front. Blanks at the end of the line go. Only the page line being filled
// is held: runs of blanks are counted, not kept.
struct PageLines {
    bool joke_start = false;
    std::string line;       // the text from the current page line on, at most 81 bytes
    size_t indent = 0;      // the blanks in front of the line's text
    size_t blanks = 0;      // blanks after text: kept only when more text follows
    bool text = false;      // more than blanks came
    bool first = true;      // the first page line is not written yet
    bool skipping = false;  // the blanks after a break, which go
    bool wrapped = false;   // it took more than one page line
};

void page_begin(PageLines& page, bool joke_start) {
    page.joke_start = joke_start;
    page.line.clear();
    page.indent = page.blanks = 0;
    page.text = page.skipping = page.wrapped = false;
    page.first = true;
}

// Writes the page line at the front of page.line: the last one of the line
// whole, else the part up to its break, when page.line holds more than it
// can (false while it does not).
bool page_write(PageLines& page, std::string& out, bool last) {
    const std::string_view text = page.line;
    const bool start = page.first && page.joke_start;
    // a blank in front becomes the no-break space, in place
    const bool blank_first = text[0] == ' ' && !start;
    std::string_view prefix;
    if (start)
        prefix = "=";
    else if (!blank_first && !read_as_body(text))
        prefix = std::string_view(&NO_BREAK_SPACE, 1);
    const size_t room = PAGE_COLS - (start ? 0 : prefix.size());
    if (!last && text.size() <= room) return false;
    size_t end = text.size(), next = std::string_view::npos;
    if (!last) {
        // a break inside the indent would leave a line of blanks
        size_t cut = text.substr(0, room + 1).find_last_of(' ');
        if (cut == std::string_view::npos || cut <= (page.first ? page.indent : 0)) cut = room;
        end = cut;
        while (end > 0 && text[end - 1] == ' ') --end;
        next = text.find_first_not_of(' ', cut);
    }
    out += prefix;
    std::string_view piece = text.substr(0, end);
    if (blank_first) {
        out.push_back(NO_BREAK_SPACE);
        piece.remove_prefix(1);
    }
    out += piece;
    out += "\r\n";
    if (last) return true;
    page.wrapped = true;
    page.first = false;
    if (next == std::string_view::npos) {
        page.line.clear();
        page.skipping = true;
    } else {
        page.line.erase(0, next);
    }
    return true;
}

// Puts bytes at the end of page.line and writes every page line that fills,
// looking at page.line each time it reaches a page's width.
void page_add(PageLines& page, std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t room = page.line.size() < PAGE_COLS ? PAGE_COLS - page.line.size() : 1;
        const size_t n = std::min(room, bytes.size());
        page.line.append(bytes.data(), n);
        bytes.remove_prefix(n);
        while (page.line.size() >= PAGE_COLS && page_write(page, out, false)) {}
    }
}

// The blanks counted, now that text follows them (those after a break go).
void page_blanks(PageLines& page, std::string& out) {
    while (page.blanks > 0 && !page.skipping) {
        const size_t room = page.line.size() < PAGE_COLS ? PAGE_COLS - page.line.size() : 1;
        const size_t n = std::min(room, page.blanks);
        page.line.append(n, ' ');
        page.blanks -= n;
        while (page.line.size() >= PAGE_COLS && page_write(page, out, false)) {}
    }
    page.blanks = 0;
}

void page_put(PageLines& page, std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        if (bytes[0] == ' ') {
            if (!page.text)
                ++page.indent;
            else if (!page.skipping)
                ++page.blanks;
            bytes.remove_prefix(1);
            continue;
        }
        if (!page.text) {
            page.text = true;
            // an indent as wide as the page cannot be shown: the text then starts at the left
            if (page.indent >= PAGE_COLS - 1) page.indent = 0;
            page.line.assign(page.indent, ' ');
        }
        page_blanks(page, out);
        page.skipping = false;
        const size_t run = std::min(bytes.find(' '), bytes.size());
        page_add(page, out, bytes.substr(0, run));
        bytes.remove_prefix(run);
    }
}

// The line is whole: its last page line goes out. False for a line of
// nothing but blanks, which writes nothing.
bool page_end(PageLines& page, std::string& out) {
    if (!page.text) return false;
    while (page.line.size() >= PAGE_COLS && page_write(page, out, false)) {}
    page_write(page, out, true);
    return true;
}

// A fortune file's bytes as they come: split into lines, the lines of "%"
// ending fortunes, every other line made into page lines.
struct FortuneStream {
    size_t skip = 0;    // a byte-order mark's bytes still to leave out
    char head[2] = {};  // the line so far while it may still be "%" or "%\r"
    size_t head_size = 0;
    bool may_end_fortune = true;  // the line so far is "", "%" or "%\r"
    bool line_open = false;       // bytes since the last line end
    bool cr_held = false;         // a CR at the end of the bytes so far: the line's end, if it ends there
    bool fortune_open = false;    // a line of the fortune came
    bool started = false;         // its joke start is written
    LineText text;
    PageLines page;
};

void stream_text(FortuneImport& import, FortuneStream& s, std::string_view bytes) {
    if (bytes.empty()) return;
    if (s.cr_held) {
        line_bytes(s.text, "\r");
        s.cr_held = false;
    }
    if (bytes.back() == '\r') {
        s.cr_held = true;
        bytes.remove_suffix(1);
    }
    line_bytes(s.text, bytes);
    page_put(s.page, import.joke_file, s.text.done);
    s.text.done.clear();
}

void stream_piece(FortuneImport& import, FortuneStream& s, std::string_view piece) {
    if (piece.empty()) return;
    s.line_open = true;
    if (s.may_end_fortune) {
        size_t i = 0;
        for (; i < piece.size(); ++i) {
            const char c = piece[i];
            if (!((s.head_size == 0 && c == '%') || (s.head_size == 1 && c == '\r'))) break;
            s.head[s.head_size++] = c;
        }
        if (i == piece.size()) return;
        s.may_end_fortune = false;
        stream_text(import, s, std::string_view(s.head, s.head_size));
        piece.remove_prefix(i);
    }
    stream_text(import, s, piece);
}

void stream_fortune_end(FortuneImport& import, FortuneStream& s) {
    // two "%" lines in a row: no fortune, as the index counts them
    if (s.fortune_open) ++(s.started ? import.fortunes : import.empty_fortunes);
    s.fortune_open = s.started = false;
}

void stream_line_end(FortuneImport& import, FortuneStream& s) {
    if (s.may_end_fortune && s.head_size > 0) {
        stream_fortune_end(import, s);
    } else {
        s.fortune_open = true;
        line_end(s.text);  // a CR held is the line's end, and goes
        page_put(s.page, import.joke_file, s.text.done);
        import.replaced += s.text.replaced;
        // the door spaces jokes itself: a line of blanks is no page line
        if (page_end(s.page, import.joke_file)) s.started = true;
        if (s.page.wrapped) ++import.wrapped;
    }
    line_clear(s.text);
    page_begin(s.page, !s.started);
    s.head_size = 0;
    s.may_end_fortune = true;
    s.line_open = s.cr_held = false;
}

void stream_begin(FortuneImport& import, FortuneStream& s, std::string_view header, bool utf8, bool rot13,
                  size_t skip) {
    s = FortuneStream{};
    s.skip = skip;
    s.text.utf8 = utf8;
    s.text.rot13 = rot13;
    page_begin(s.page, true);
    ++import.files;
    import.joke_file += header;
    import.joke_file += "\r\n";
}

void stream_feed(FortuneImport& import, FortuneStream& s, std::string_view bytes) {
    const size_t skipped = std::min(s.skip, bytes.size());
    s.skip -= skipped;
    bytes.remove_prefix(skipped);
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        stream_piece(import, s, bytes.substr(0, nl));
        if (nl == std::string_view::npos) break;
        stream_line_end(import, s);
        bytes.remove_prefix(nl + 1);
    }
}

void stream_end(FortuneImport& import, FortuneStream& s) {
    if (s.line_open) stream_line_end(import, s);
    stream_fortune_end(import, s);
}

// A text as CP437, as a line of a fortune would be (a topic's name).
std::string cp437_line(std::string_view raw) {
    LineText t;
    t.utf8 = all_utf8(raw);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    line_bytes(t, raw);
    line_end(t);
    while (!t.done.empty() && t.done.back() == ' ') t.done.pop_back();
    return t.done;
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

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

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
    std::string topic;
    for (char ch : cp437_line(name)) {
        if (ch == NO_BREAK_SPACE) ch = ' ';
        if (ch != ' ' || !topic.empty()) topic.push_back(ch);
    }
    return topic_line(topic);
}

void import_fortune_file(FortuneImport& import, std::string_view header, std::string_view text, bool rot13,
                         size_t block) {
    block = std::max<size_t>(block, 1);
    FortuneStream s;
    // rot13 turns letters into letters: the text is UTF-8 or not either way
    stream_begin(import, s, header, all_utf8(text), rot13, text.starts_with(BYTE_ORDER_MARK) ? 3 : 0);
    for (size_t at = 0; at < text.size(); at += block) stream_feed(import, s, text.substr(at, block));
    stream_end(import, s);
}

std::string fortune_import_summary(const FortuneImport& import) {
    std::string s = "grinbox --import-fortunes: " + count_of(import.files, "file") + ", " +
                    count_of(import.fortunes, "fortune") + ", " + count_of(import.wrapped, "line") + " wrapped, " +
                    count_of(import.replaced, "character") + " replaced";
    if (import.empty_fortunes > 0) s += ", " + count_of(import.empty_fortunes, "empty fortune") + " left out";
    if (import.skipped > 0) s += ", " + number(import.skipped) + " skipped (.dat or .u8 beside its fortune file)";
    if (import.own_skipped > 0)
        s += ", " + number(import.own_skipped) + " skipped (a joke file grinbox --import-fortunes writes)";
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

std::string directory_part(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// The joke file this import writes, or one it is writing under a temporary
// name beside it (NAME.something).
bool is_the_output(const std::string& path, std::string_view output) {
    if (output.empty()) return false;
    if (file_same(path, output)) return true;
    const std::string name = base_name(path), out = base_name(output);
    return name.size() > out.size() + 1 && name.starts_with(out + ".") &&
           file_same(directory_part(path), directory_part(output));
}

// A fortune file as the import reads it: how its text is read, decided
// over the whole file before any of it is written.
struct FortuneFile {
    std::string path;
    std::string header;
    bool utf8 = true;
    bool bom = false;
};

enum class Probe { FORTUNES, OWN, FAILED };

// Reads the file through once: whether it can be read, is no index and no
// joke file of the importer's, and is UTF-8 throughout.
Probe probe_fortune_file(FortuneFile& file, std::string& message) {
    const std::string& path = file.path;
    std::string head, why;
    switch (file_read_whole(path, head, 64, why)) {
    case FileRead::READ: break;
    case FileRead::MISSING: message = "grinbox: " + path + ": no such file\n"; return Probe::FAILED;
    case FileRead::NOT_A_FILE: message = "grinbox: " + path + ": not a file\n"; return Probe::FAILED;
    case FileRead::UNREADABLE: message = "grinbox: " + path + ": cannot be read (" + why + ")\n"; return Probe::FAILED;
    }
    if (looks_like_index(head)) {
        message = "grinbox: " + path + ": an index (.dat) made by strfile, not a fortune file\n";
        return Probe::FAILED;
    }
    if (head.starts_with(IMPORTED_MARK)) return Probe::OWN;
    file.bom = head.starts_with(BYTE_ORDER_MARK);
    ReadFile in;
    if (!file_open_read(in, path)) {
        message = "grinbox: " + path + ": cannot be read (" + in.error + ")\n";
        return Probe::FAILED;
    }
    std::vector<unsigned char> buf(READ_BLOCK + 4);
    size_t kept = 0;  // a sequence that the block cut short
    bool bad = false;
    while (size_t n = file_read(in, reinterpret_cast<char*>(buf.data()) + kept, READ_BLOCK)) {
        const size_t held = kept + n;
        const size_t whole = utf8_whole(buf.data(), held, bad);
        if (bad) break;  // Latin-1: the rest need not be looked at
        kept = held - whole;
        std::memmove(buf.data(), buf.data() + whole, kept);
    }
    if (!in.error.empty()) {
        message = "grinbox: " + path + ": cannot be read (" + in.error + ")\n";
        return Probe::FAILED;
    }
    file.utf8 = !bad && kept == 0;
    return Probe::FORTUNES;
}

// The file again, a block at a time, into the joke file; the joke file is
// written out whenever a block of it is made.
bool import_one(FortuneImport& import, const FortuneFile& file, bool rot13, const JokeFileSink& write, bool& written,
                std::string& message) {
    ReadFile in;
    if (!file_open_read(in, file.path)) {
        message = "grinbox: " + file.path + ": cannot be read (" + in.error + ")\n";
        return false;
    }
    FortuneStream s;
    stream_begin(import, s, file.header, file.utf8, rot13, file.bom ? BYTE_ORDER_MARK.size() : 0);
    std::vector<char> buf(READ_BLOCK);
    while (size_t n = file_read(in, buf.data(), buf.size())) {
        stream_feed(import, s, std::string_view(buf.data(), n));
        if (import.joke_file.size() >= WRITE_BLOCK) {
            if (!(written = write(import.joke_file))) return false;
            import.joke_file.clear();
        }
    }
    if (!in.error.empty()) {
        message = "grinbox: " + file.path + ": cannot be read (" + in.error + ")\n";
        return false;
    }
    stream_end(import, s);
    return true;
}

}  // namespace

int import_fortunes(const std::vector<FortuneSource>& sources, bool rot13, std::string_view output,
                    const JokeFileSink& write, std::string& message) {
    message.clear();
    if (sources.empty()) {
        message = "grinbox: --import-fortunes needs at least one fortune file\n";
        return IMPORT_FORTUNES_UNREADABLE;
    }
    // a shell's fortunes/* names the indexes and links too
    std::vector<std::string> named;
    for (const FortuneSource& s : sources) named.push_back(s.path);
    std::vector<FortuneSource> found;
    FortuneImport import;
    for (const FortuneSource& s : sources) {
        if (beside_its_fortune_file(s.path, named))
            ++import.skipped;
        else if (!expand_argument(s, found, import.skipped, message))
            return IMPORT_FORTUNES_UNREADABLE;
    }
    // every file is read through before anything is written: a file that
    // cannot be read leaves the output as it was
    std::vector<FortuneFile> files;
    for (const FortuneSource& source : found) {
        FortuneFile file;
        file.path = source.path;
        if (is_the_output(file.path, output)) {
            ++import.own_skipped;
            continue;
        }
        switch (probe_fortune_file(file, message)) {
        case Probe::FORTUNES: break;
        case Probe::OWN: ++import.own_skipped; continue;
        case Probe::FAILED: return IMPORT_FORTUNES_UNREADABLE;
        }
        file.header = source.topic.empty() ? fortune_topic_header(file.path) : named_topic_header(source.topic);
        files.push_back(std::move(file));
    }
    if (files.empty()) {
        message = "grinbox: --import-fortunes: no fortune file among the files given\n";
        return IMPORT_FORTUNES_UNREADABLE;
    }
    import.joke_file = std::string(IMPORTED_MARK) + "\r\n";
    bool written = true;
    for (const FortuneFile& file : files)
        if (!import_one(import, file, rot13, write, written, message))
            return written ? IMPORT_FORTUNES_UNREADABLE : IMPORT_FORTUNES_NOT_WRITTEN;
    if (!write(import.joke_file)) return IMPORT_FORTUNES_NOT_WRITTEN;
    message = fortune_import_summary(import);
    return IMPORT_FORTUNES_GOOD;
}
