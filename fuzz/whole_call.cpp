// A whole call from one input, and what must hold of every call: it ends;
// no page shows more than PAGE_LINES text rows; the caller gets well-formed bytes
// of their emulation; the counter file stays well formed and never loses
// counts (and is untouched when no page was drawn); nothing is written
// outside the door's directory or left behind in it; the sysop's mirror
// shows what the caller's terminal shows.
#include "fuzz/whole_call.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/timekeeping.h"
#include "jokes/counters.h"
#include "jokes/pages.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/fake/fake.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "startup/door_main.h"
#include "tests/harness.h"

namespace {

constexpr size_t MAX_EVENTS = 4000;
constexpr int64_t MAX_GAP = 2'000'000;  // ticks: past a day, so midnight is reached
constexpr int64_t MAX_STUCK = 4000;
constexpr std::string_view PAGE_PROMPT = "Press [Enter] to continue, ESC to exit.";
constexpr std::string_view READER_STARTED = "Wait (hit [Enter])";
constexpr std::string_view COUNTER_FILE = "grinbox.ptr";

enum class Term { NONE, CP437, UTF8 };

struct Options {
    std::vector<std::string> args;
    std::string charset;
    Term term = Term::NONE;
    bool interactive = false, named = false, console = true;
    int32_t start = 100000;
};

struct ScriptEvent {
    bool on_idle = true;
    int64_t tick = 0;
    char what = 0;
    std::string bytes;
    int64_t number = 0;
};

struct Input {
    Options options;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<ScriptEvent> events;
};

std::string_view next_line(std::string_view& text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::string_view word(std::string_view& text) {
    const size_t a = std::min(text.find_first_not_of(' '), text.size());
    text.remove_prefix(a);
    const size_t b = std::min(text.find(' '), text.size());
    std::string_view w = text.substr(0, b);
    text.remove_prefix(b);
    return w;
}

int64_t number(std::string_view text, int base = 10, int64_t most = MAX_GAP) {
    int64_t n = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
        if (d >= base) break;
        n = std::min(n * base + d, most);
    }
    return n;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (char c = text[++i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 'e': out += '\x1b'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'x':
            out += char(number(text.substr(i + 1, 2), 16, 255));
            i += std::min<size_t>(2, text.size() - i - 1);
            break;
        default: out += c;
        }
    }
    return out;
}

// A plain name in the door's directory, or empty.
std::string file_name(std::string_view name) {
    if (name.empty() || name.size() > 40 || name[0] == '.') return "";
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return "";
    std::string lower(name);
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    // the counter file under the one name the checks read it by
    return lower == COUNTER_FILE ? lower : std::string(name);
}

void parse_options(std::string_view body, Options& o) {
    while (!body.empty()) {
        std::string_view line = next_line(body);
        const std::string_view key = word(line);
        if (key == "args") {
            for (std::string_view w = word(line); !w.empty(); w = word(line)) o.args.emplace_back(w);
        } else if (key == "charset") {
            o.charset = std::string(word(line));
        } else if (key == "term") {
            const std::string_view t = word(line);
            o.term = t == "utf8" ? Term::UTF8 : t == "cp437" ? Term::CP437 : Term::NONE;
        } else if (key == "interactive") {
            o.interactive = word(line) == "1";
        } else if (key == "named") {
            o.named = word(line) == "1";
        } else if (key == "console") {
            o.console = word(line) != "0";
        } else if (key == "start") {
            o.start = int32_t(number(word(line)) % BIOS_DAY_TICKS);
        }
    }
}

void parse_script(std::string_view body, std::vector<ScriptEvent>& events) {
    int64_t last = 0;
    while (!body.empty() && events.size() < MAX_EVENTS) {
        std::string_view line = next_line(body);
        const std::string_view when = word(line);
        ScriptEvent e;
        if (when.empty()) continue;
        if (when[0] == '@' || when[0] == '+') {
            e.on_idle = false;
            e.tick = when[0] == '@' ? number(when.substr(1)) : last + number(when.substr(1));
            last = e.tick;
        } else if (when != "w") {
            continue;
        }
        const std::string_view what = word(line);
        if (what.size() != 1) continue;
        e.what = what[0];
        if (!line.empty()) line.remove_prefix(1);  // the one blank before the bytes
        switch (e.what) {
        case 'l':
        case 'k': e.bytes = unescaped(line); break;
        case 'x':
        case 'a': e.number = number(word(line), 16, 255); break;
        case 's': e.number = number(word(line), 10, MAX_STUCK); break;
        case 'h':
        case 't': break;
        default: continue;
        }
        events.push_back(std::move(e));
    }
}

Input parse_input(std::string_view text) {
    Input in;
    // blocks open at "@@ " at the start or after a line end
    size_t at = text.starts_with("@@ ") ? 0 : text.find("\n@@ ");
    if (at == std::string_view::npos) return in;
    if (at != 0) ++at;
    while (at != std::string_view::npos && at < text.size()) {
        size_t next = text.find("\n@@ ", at);
        std::string_view block =
            text.substr(at + 3, next == std::string_view::npos ? std::string_view::npos : next - at - 3);
        at = next == std::string_view::npos ? next : next + 1;
        std::string_view header = next_line(block);
        const std::string_view tag = word(header);
        if (tag == "opts") {
            parse_options(block, in.options);
        } else if (tag == "file") {
            std::string name = file_name(word(header));
            if (!name.empty()) in.files.emplace_back(name, std::string(block));
        } else if (tag == "script") {
            parse_script(block, in.events);
        }
    }
    return in;
}

// The glyph byte a UTF-8 caller's character stands for: the inverse of what
// the door sends for text (its controls never go as glyphs).
struct GlyphTable {
    std::vector<std::pair<char32_t, uint8_t>> byte_of;
    GlyphTable() {
        for (int b = 255; b >= 0; --b) byte_of.emplace_back(CP437_TO_UNICODE[b], uint8_t(b));
        std::stable_sort(byte_of.begin(), byte_of.end(), [](auto& x, auto& y) { return x.first < y.first; });
    }
    int find(char32_t u) const {
        auto it = std::lower_bound(byte_of.begin(), byte_of.end(), u, [](auto& x, char32_t v) { return x.first < v; });
        return it != byte_of.end() && it->first == u ? it->second : -1;
    }
};
const GlyphTable glyphs;

bool same_glyph(uint8_t a, uint8_t b) { return CP437_TO_UNICODE[a] == CP437_TO_UNICODE[b]; }

// What the door sends must read as its emulation's bytes: CSI sequences
// whole, AVATAR commands with their arguments, UTF-8 whole for a UTF-8 caller.
struct Validator {
    enum class At : uint8_t { TEXT, ESCAPE, SEQUENCE, AVATAR_COMMAND, AVATAR_PATTERN, AVATAR_ARGUMENTS, UTF8 };
    At at = At::TEXT;
    int left = 0;
    std::string held;  // of a sequence or a UTF-8 character

    // empty when the byte fits
    std::string take(uint8_t b, int emulation, bool utf8) {
        switch (at) {
        case At::TEXT:
            if (b == 0x1B) {
                if (emulation == 0) return "an escape sent to a plain-text caller";
                at = At::ESCAPE;
            } else if (emulation > 1 && b == 0x16) {
                at = At::AVATAR_COMMAND;
            } else if (emulation > 1 && b == 0x19) {
                at = At::AVATAR_ARGUMENTS;
                left = 2;
            } else if (utf8 && b >= 0x80) {
                held.assign(1, char(b));
                left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
                if (left == 0) return "a UTF-8 continuation byte with no lead";
                at = At::UTF8;
            }
            return "";
        case At::ESCAPE:
            if (b != '[') return "an escape not followed by [";
            at = At::SEQUENCE;
            held.clear();
            return "";
        case At::SEQUENCE:
            held += char(b);
            if (held.size() > 32) return "a control sequence past 32 bytes";
            if (b >= 0x40 && b <= 0x7E)
                at = At::TEXT;
            else if (b < 0x20 || b > 0x3F)
                return "a control sequence with a byte outside it";
            return "";
        case At::AVATAR_COMMAND:
            switch (b) {
            case 0x01: left = 1; break;
            case 0x08: left = 2; break;
            case 0x0A:
            case 0x0B: left = 5; break;
            case 0x0C: left = 3; break;
            case 0x0D: left = 4; break;
            case 0x19: at = At::AVATAR_PATTERN; return "";
            default:
                if (b < 0x02 || b > 0x09) return "an AVATAR command the door does not send";
                left = 0;
            }
            at = left ? At::AVATAR_ARGUMENTS : At::TEXT;
            return "";
        case At::AVATAR_PATTERN:
            left = b + 1;
            at = At::AVATAR_ARGUMENTS;
            return "";
        case At::AVATAR_ARGUMENTS:
            if (--left == 0) at = At::TEXT;
            return "";
        case At::UTF8: {
            held += char(b);
            if (--left > 0) return "";
            at = At::TEXT;
            char32_t u = 0;
            const auto* p = reinterpret_cast<const unsigned char*>(held.data());
            if (utf8_sequence(p, held.size(), u) != held.size()) return "a malformed UTF-8 character";
            return "";
        }
        }
        return "";
    }
};

// The caller's end: the terminal that shows what the door sent (the door's
// own emulator on the caller's bytes, a UTF-8 terminal reading them back to
// the glyphs), answers cursor questions, and the checks on those bytes.
struct CallerEnd {
    Door* door = nullptr;
    Term term = Term::NONE;
    bool strict_bytes = true;  // false when the sysop's joke file itself holds controls
    bool started = false;
    LocalScreen screen;
    std::string utf8_held;
    int utf8_left = 0;
    Validator validator;
    bool question_open = false;  // the last bytes sent asked where the cursor is
    bool prompt_seen = false, reader_seen = false;
    size_t dropped_seen = 0;
    std::string broken;

    void fail(const std::string& what) {
        if (broken.empty()) broken = what;
    }

    void show(uint8_t b) {
        // a terminal rings a bell (one that is not an argument)
        if (b == 0x07 && screen.parse_state == ParseState::NORMAL && screen.avatar_need == 0) return;
        if (term != Term::UTF8 || (b < 0x80 && utf8_left == 0)) {
            const char c = char(b);
            screen_feed(screen, std::string_view(&c, 1));
            return;
        }
        if (utf8_left == 0) {
            utf8_held.assign(1, char(b));
            utf8_left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            if (utf8_left > 0) return;
        } else {
            utf8_held += char(b);
            if (--utf8_left > 0) return;
        }
        char32_t u = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8_held.data());
        const int glyph = utf8_sequence(p, utf8_held.size(), u) == utf8_held.size() ? glyphs.find(u) : -1;
        const char c = char(glyph < 0 ? '?' : glyph);  // what a terminal shows for one it cannot
        screen_feed(screen, std::string_view(&c, 1));
    }

    void answer_question() {
        if (term == Term::NONE) return;
        fake::state.line_in +=
            "\x1b[" + std::to_string(screen.cursor_row) + ";" + std::to_string(screen.cursor_col) + "R";
    }

    void sent(std::string_view bytes) {
        if (!started) {
            // the caller's screen begins as the door's did before its first byte
            screen = door->io.screen;
            started = true;
        }
        const int emulation = door->io.kit.caller.emulation;
        const bool utf8 = door->io.caller_output.utf8;
        if (bytes.find(PAGE_PROMPT) != std::string_view::npos) prompt_seen = true;
        if (bytes.find(READER_STARTED) != std::string_view::npos) reader_seen = true;
        constexpr std::string_view QUESTION = "\x1b[6n";
        if (strict_bytes)
            for (const char c : bytes) {
                const std::string why = validator.take(uint8_t(c), emulation, utf8);
                if (!why.empty()) fail("the caller was sent " + why);
            }
        for (size_t i = 0; i < bytes.size();) {
            if (bytes.substr(i).starts_with(QUESTION)) {
                i += QUESTION.size();
                answer_question();
                continue;
            }
            // a run of bytes the emulator takes as they are, in one feed
            size_t end = i;
            if (utf8_left == 0)
                while (end < bytes.size() && bytes[end] != '\x07' && bytes[end] != '\x1b' &&
                       (term != Term::UTF8 || uint8_t(bytes[end]) < 0x80))
                    ++end;
            if (end > i) {
                screen_feed(screen, bytes.substr(i, end - i));
                i = end;
            } else {
                show(uint8_t(bytes[i++]));
            }
        }
        question_open = bytes.ends_with(QUESTION);
    }
};

std::string row_text(const VideoCells& cells, int row) {
    std::string text(SCREEN_COLS, ' ');
    for (int col = 1; col <= SCREEN_COLS; ++col) text[size_t(col - 1)] = char(cells.char_at(row, col));
    return text;
}

bool blank(uint8_t c) { return CP437_TO_UNICODE[c] == 0x20 || c == 0xFF; }

struct Watch {
    CallerEnd caller;
    // The mirror shows the sysop's own texts (chat's and the shell's notes,
    // the help text) or output the caller never got: comparing starts again
    // once both agree. EXPECTED: such a text is coming, AFTER_MISMATCH: shown.
    enum class Resync { OFF, EXPECTED, AFTER_MISMATCH } resync = Resync::OFF;
    int64_t last_event_tick = 0;
    size_t events = 0;
    bool steps_exceeded = false;
    bool rows_checked = true;
    bool mirror_checked = true;

    void check_rows() {
        const VideoCells& cells = caller.door->io.screen.cells;
        bool prompt = false;
        for (int row = PROMPT_ROW; row <= REMOTE_PROMPT_ROW; ++row)
            if (row_text(cells, row).find(PAGE_PROMPT) != std::string::npos) prompt = true;
        if (row_text(cells, WAIT_ROW).find(READER_STARTED) != std::string::npos) caller.reader_seen = true;
        if (!prompt) return;
        caller.prompt_seen = true;
        if (resync != Resync::OFF || !rows_checked) return;
        // below a full page only laugh marks
        for (int row = PAGE_LINES + 1; row <= LAUGH_LAST_ROW; ++row) {
            const std::string text = row_text(cells, row);
            for (size_t col = 0; col < text.size(); ++col) {
                if (text.compare(col, LAUGH.size(), LAUGH) == 0) {
                    col += LAUGH.size() - 1;
                    continue;
                }
                if (!blank(uint8_t(text[col]))) {
                    std::string what = "a page shows text on row " + std::to_string(row) + ": " + text;
                    if (getenv("FUZZ_CALL_DUMP"))
                        for (int r = 1; r <= SCREEN_ROWS; ++r) what += "\n" + row_text(cells, r);
                    caller.fail(what);
                    return;
                }
            }
        }
    }

    void check_mirror() {
        const Door& door = *caller.door;
        const fake::State& s = fake::state;
        if (s.line_dropped.size() != caller.dropped_seen) {
            caller.dropped_seen = s.line_dropped.size();
            resync = Resync::AFTER_MISMATCH;
        }
        if (!mirror_checked || !caller.started || !s.line_open || !s.carrier || caller.question_open) return;
        if (door.io.caller_output.utf8 != (caller.term == Term::UTF8)) return;  // a charset the terminal does not show
        // UTF-8 goes round the emulation's own controls: the sysop's, in the
        // jokes, and AVATAR's arguments are not the door's to translate
        if (door.io.caller_output.utf8 && (door.io.kit.caller.emulation > 1 || !caller.strict_bytes)) return;
        const LocalScreen& mine = door.io.screen;
        const LocalScreen& theirs = caller.screen;
        std::string differs;
        const int rows = std::min<int>(mine.window_last_row, SCREEN_ROWS);
        for (int row = 1; row <= rows && differs.empty(); ++row) {
            const uint8_t* a = &mine.cells.bytes[size_t((row - 1) * ROW_BYTES)];
            if (std::equal(a, a + ROW_BYTES, &theirs.cells.bytes[size_t((row - 1) * ROW_BYTES)])) continue;
            for (int col = 1; col <= SCREEN_COLS; ++col) {
                const uint8_t shown = mine.cells.char_at(row, col);
                if (shown == 0x07) continue;  // the door's own screen shows a bell that the terminal rang
                if (!same_glyph(shown, theirs.cells.char_at(row, col)) ||
                    mine.cells.attr_at(row, col) != theirs.cells.attr_at(row, col)) {
                    differs = "the mirror and the caller's screen differ at row " + std::to_string(row) + ", column " +
                              std::to_string(col) + " (" + std::to_string(mine.cells.char_at(row, col)) + "/" +
                              std::to_string(mine.cells.attr_at(row, col)) + " against " +
                              std::to_string(theirs.cells.char_at(row, col)) + "/" +
                              std::to_string(theirs.cells.attr_at(row, col)) + "):\n  mirror [" +
                              row_text(mine.cells, row) + "]\n  caller [" + row_text(theirs.cells, row) + "]";
                    break;
                }
            }
        }
        if (differs.empty() && (mine.cursor_row != theirs.cursor_row || mine.cursor_col != theirs.cursor_col))
            differs = "the mirror's cursor and the caller's differ";
        if (resync == Resync::EXPECTED && !differs.empty()) resync = Resync::AFTER_MISMATCH;
        if (resync == Resync::AFTER_MISMATCH && differs.empty()) resync = Resync::OFF;
        if (resync != Resync::OFF) return;
        if (!differs.empty() && caller.broken.empty() && getenv("FUZZ_CALL_DUMP"))
            for (int row = 1; row <= rows; ++row)
                differs += "\n" + row_text(mine.cells, row) + "|" + row_text(theirs.cells, row);
        if (!differs.empty()) caller.fail(differs);
    }

    void waited() {
        fake::State& s = fake::state;
        // a call ends: every wait is for something due, so a few waits a minute at most
        const int64_t bound = 200 + 8 * int64_t(events) + 8 * (s.ticks / TICKS_PER_MINUTE);
        if (s.waits > bound) {
            steps_exceeded = true;
            throw std::runtime_error("more waits than the call has reasons for (" + std::to_string(s.waits) +
                                     " waits in " + std::to_string(s.ticks) + " ticks, " +
                                     std::to_string(s.keys.size()) + " keys and " + std::to_string(s.line_in.size()) +
                                     " bytes waiting)");
        }
        s.max_ticks = last_event_tick + 2 * BIOS_DAY_TICKS + std::max<int64_t>(caller.door->io.clock.limit_ticks, 0);
        check_mirror();
        check_rows();
    }
};

void schedule(const ScriptEvent& e, Watch& watch) {
    switch (e.what) {
    case 'l':
        if (e.on_idle)
            fake::type_line(e.bytes);
        else
            fake::line_at(e.tick, e.bytes);
        return;
    case 'k':
        for (char c : e.bytes) {
            if (e.on_idle)
                fake::type_key(uint8_t(c));
            else
                fake::key_at(e.tick, uint8_t(c));
        }
        return;
    case 'x':
    case 'a': {
        const bool alt = e.what == 'a';
        if (alt && (e.number == SCAN_ALT_C || e.number == SCAN_ALT_J)) {
            // chat's and the shell's notes are the sysop's alone
            // and chat echoes what either side types as it is, controls too (a
            // bell the door's screen shows as a glyph): the rest is not judged
            const bool chat = e.number == SCAN_ALT_C;
            auto mark = [&watch, chat] {
                watch.resync = Watch::Resync::EXPECTED;
                if (!chat) return;
                watch.caller.strict_bytes = false;
                watch.mirror_checked = false;
            };
            if (e.on_idle)
                fake::type_call(mark);
            else
                fake::call_at(e.tick, mark);
        }
        if (e.on_idle)
            fake::type_key(0, uint8_t(e.number), alt);
        else
            fake::key_at(e.tick, 0, uint8_t(e.number), alt);
        return;
    }
    case 'h':
        if (e.on_idle)
            fake::type_carrier_drop();
        else
            fake::carrier_drop_at(e.tick);
        return;
    case 't':
    case 's': {
        const char what = e.what;
        const int64_t n = e.number;
        auto act = [what, n] {
            if (what == 't')
                fake::state.end_requested = true;
            else
                fake::state.line_stuck_until = fake::now() + n;
        };
        if (e.on_idle)
            fake::type_call(act);
        else
            fake::call_at(e.tick, act);
        return;
    }
    }
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A line feed that does not end a line: the joke reader keeps it in the line.
bool bare_line_feed(const std::string& text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r') return true;
    return false;
}

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

std::string check_counter_file(const Input& in, const CallerEnd& caller) {
    std::string before;
    bool had = false;
    for (const auto& [name, content] : in.files)
        if (name == COUNTER_FILE) {
            before = content;  // the last of two blocks of one name is the file
            had = true;
        }
    const bool has_now = exists(std::string(COUNTER_FILE));
    const std::string after = has_now ? fake::read_file(std::string(COUNTER_FILE)) : "";
    // a notice of a save that failed excuses a missing file; one of the drop file's fields does not
    const bool notices = std::any_of(fake::state.sysop_notices.begin(), fake::state.sysop_notices.end(),
                                     [](const std::string& n) { return !n.starts_with("the drop file "); });
    if (!caller.reader_seen && !caller.prompt_seen) {
        if (has_now != had || after != before) return "the counter file changed though no page was drawn";
        return "";
    }
    if (!has_now) {
        if (caller.prompt_seen && !notices) return "no counter file after a page was drawn";
        return "";
    }
    if (has_now == had && after == before) return "";  // not saved, or saved as it was
    int16_t pointer = 0, ignored = 0;
    float total = 0, total_before = 0;
    // its one line: the pointer after a blank, the total from column 15 on, a blank and CR LF
    static const std::regex LINE("^ [0-9]+ +[ ][0-9]+(\\.[0-9]+)?(E\\+[0-9][0-9])? \r\n$");
    if (!std::regex_match(after, LINE) || after.find(' ', 1) > 13 ||
        after.find_first_not_of(' ', 1 + after.find(' ', 1)) < 14 ||
        parse_counter_line(after, pointer, total) != CounterText::COUNTS)
        return "the counter file is not one well-formed line: " + after;
    // a file the door could not read is kept aside whole, and the total starts again
    bool kept = false;
    for (const std::string& e : entries("."))
        if (had && e.starts_with("grinbox.ptr.bad") && fake::read_file(e) == before) kept = true;
    // the whole file: what lies past what the door reads of it counts too
    const CounterText was = had ? parse_counter_line(before, ignored, total_before) : CounterText::EMPTY;
    // a total past ten million is written to seven digits, as single precision prints it
    float total_written = 0;
    parse_counter_line(counter_line(0, total_before), ignored, total_written);
    if (was == CounterText::COUNTS && !kept && total < std::min(total_before, total_written))
        return "the total went down: " + single_text(total_before) + " to " + single_text(total);
    if (was == CounterText::NOT_COUNTERS && !kept)
        return "a counter file that could not be read was replaced without being kept aside";
    return "";
}

std::string check_directory(const Input& in, const std::string& parent, const std::string& door_dir) {
    const std::vector<std::string> beside = entries(parent);
    if (beside.size() != 1 || parent + "/" + beside[0] != door_dir)
        return "a file written outside the door's directory: " + (beside.empty() ? "" : beside.back());
    std::set<std::string> allowed = {"grinbox.ptr", "grinbox.ptr.lock", "grinbox.log"};
    for (const auto& f : in.files) allowed.insert(f.first);
    for (const std::string& e : entries(door_dir))
        if (!allowed.count(e) && !e.starts_with("grinbox.ptr.bad")) return "a file left in the door's directory: " + e;
    return "";
}

// Made once, removed at exit with the last call's directory.
std::string root_made;
const std::string& scratch_root() {
    if (root_made.empty()) {
        const char* tmp = getenv("TMPDIR");
        root_made = std::string(tmp && *tmp ? tmp : "/tmp") + "/grinbox-call-XXXXXX";
        if (!mkdtemp(root_made.data())) abort();
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root_made, ignored);
        });
    }
    return root_made;
}

}  // namespace

CallVerdict run_whole_call(const uint8_t* data, size_t size) {
    const Input in = parse_input(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string& root = scratch_root();
    const int home = open(".", O_RDONLY | O_DIRECTORY);  // the caller's paths are relative to it
    if (home < 0) abort();
    const char* tmp = getenv("TMPDIR");
    const std::string saved_tmp = tmp ? tmp : "";
    setenv("TMPDIR", root.c_str(), 1);
    Door& door = reset_door(in.options.start);
    if (saved_tmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved_tmp.c_str(), 1);

    for (const auto& [name, content] : in.files) fake::write_file(name, content);
    fake::State& s = fake::state;
    s.charset_setting = in.options.charset;
    s.line_interactive = in.options.interactive;
    s.line_named = in.options.named;
    s.console = in.options.console;

    Watch watch;
    watch.caller.door = &door;
    watch.caller.term = in.options.term;
    for (const auto& [name, content] : in.files) {
        std::string lower = name;
        for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
        if (lower != "grinbox.dat") continue;
        // the sysop's own controls in the jokes go to the caller as they are
        if (content.find_first_of("\x1b\x16\x19") != std::string::npos) watch.caller.strict_bytes = false;
        // and may move the cursor off a page's row (a tab past column 80, a line feed)
        if (content.find_first_of("\x08\x09\x0c\x1b\x16\x19") != std::string::npos || bare_line_feed(content))
            watch.rows_checked = false;
        // a bell in a joke: the door's screen shows its glyph where the terminal
        // rings it; AVATAR's controls: the door's screen obeys them whatever
        // the caller's terminal does with them
        if (content.find_first_of("\x07\x16\x19") != std::string::npos) watch.mirror_checked = false;
    }
    for (const std::string& a : in.options.args)
        if (a.find("/?") != std::string::npos || a.find("/h") != std::string::npos || a.find("/H") != std::string::npos)
            watch.resync = Watch::Resync::EXPECTED;  // the help text is the sysop's alone
    for (const ScriptEvent& e : in.events) {
        if (!e.on_idle) watch.last_event_tick = std::max(watch.last_event_tick, e.tick);
        schedule(e, watch);
    }
    watch.events = s.on_idle.size() + s.timed.size();  // a key typed is one of them
    s.max_ticks = watch.last_event_tick + 2 * BIOS_DAY_TICKS;
    s.terminal = [&watch](std::string_view sent) { watch.caller.sent(sent); };
    s.on_wait = [&watch] { watch.waited(); };

    CallVerdict verdict;
    int code = -1;
    try {
        code = run_door([&] { door_main(door, in.options.args); });
    } catch (const std::runtime_error& e) {
        verdict.broken = std::string("the call did not end: ") + e.what();
    }
    s.on_wait = nullptr;
    s.terminal = nullptr;
    if (verdict.broken.empty() && code != 0) verdict.broken = "the call ended with exit code " + std::to_string(code);
    if (verdict.broken.empty()) {
        watch.check_mirror();
        watch.check_rows();
        verdict.broken = watch.caller.broken;
    }
    if (verdict.broken.empty()) verdict.broken = check_counter_file(in, watch.caller);
    if (verdict.broken.empty()) verdict.broken = check_directory(in, root, fake::directory());
    if (fchdir(home) != 0) abort();
    close(home);
    return verdict;
}
