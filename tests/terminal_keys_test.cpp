#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_keys.h"

namespace {

// The caller's terminal: ESC is ESC, UTF-8 (for a UTF-8 call) with '?' for
// what CP437 cannot show, a bare LF is Enter.
constexpr TerminalKeyRules CALLER_UTF8{false, true, '?', true};
constexpr TerminalKeyRules CALLER_CP437{false, false, '?', true};

TerminalKey plain(uint8_t a, uint8_t s = 0) { return TerminalKey{BiosKey{a, s}}; }
TerminalKey ext(uint8_t s) { return TerminalKey{BiosKey{0, s}}; }
TerminalKey alt(uint8_t s) { return TerminalKey{BiosKey{0, s}, true}; }
TerminalKey report(int row, int column) {
    TerminalKey k;
    k.cursor_report = true;
    k.row = row;
    k.column = column;
    return k;
}

struct KeyCase {
    std::string bytes;
    bool final;
    std::vector<TerminalKey> keys;
    size_t used;
};

std::string show(const TerminalKey& k) {
    if (k.cursor_report) return "report " + std::to_string(k.row) + ";" + std::to_string(k.column);
    return std::string(k.alt ? "alt " : "") + std::to_string(k.key.ascii) + "/" + std::to_string(k.key.scan);
}

std::vector<std::string> shown(const TerminalKey* keys, size_t count) {
    std::vector<std::string> s;
    for (size_t i = 0; i < count; ++i) s.push_back(show(keys[i]));
    return s;
}

void check_table(const TerminalKeyRules& rules, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TerminalKey out[16];
        size_t count = 99;
        TerminalKeyState state;
        size_t used = decode_terminal_keys(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.final,
                                           rules, state, out, 16, &count);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(shown(out, count), shown(c.keys.data(), c.keys.size()));
    }
}

// The bytes one at a time, what a read leaves kept for the next, then the
// rest with nothing to follow: the same keys as all at once.
void check_split(const TerminalKeyRules& rules, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        if (!c.final) continue;
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<std::string> keys;
        std::string pending;
        TerminalKeyState state;
        TerminalKey out[16];
        size_t count = 0;
        for (char b : c.bytes) {
            pending += b;
            size_t used = decode_terminal_keys(reinterpret_cast<const uint8_t*>(pending.data()), pending.size(), false,
                                               rules, state, out, 16, &count);
            for (const std::string& k : shown(out, count)) keys.push_back(k);
            pending.erase(0, used);
        }
        decode_terminal_keys(reinterpret_cast<const uint8_t*>(pending.data()), pending.size(), true, rules, state, out,
                             16, &count);
        for (const std::string& k : shown(out, count)) keys.push_back(k);
        EXPECT_EQ(keys, shown(c.keys.data(), c.keys.size()));
    }
}

}  // namespace

TEST(TerminalKeys, TheSysopsTerminal) {
    const std::vector<KeyCase> cases = {
        {"a\r", false, {plain('a'), plain(13, 28)}, 2},
        {"\x7f", false, {plain(8, 14)}, 1},
        {"\x1bOP", false, {ext(59)}, 3},    // F1, xterm
        {"\x1b[11~", false, {ext(59)}, 5},  // F1, VT
        {"\x1b[[A", false, {ext(59)}, 4},   // F1, Linux console
        {"\x1b[A\x1b[B\x1bOD", false, {ext(72), ext(80), ext(75)}, 9},
        {"\x1b[1;5C", false, {ext(77)}, 6},
        {"\x1b[6~\x1b[24~", false, {ext(81), ext(134)}, 9},
        {"\x1bx", false, {alt(45)}, 2},  // Alt-X
        {"\x1bH\x1b-\x1b=", false, {alt(35), alt(130), alt(131)}, 6},
        {"\x1b", false, {}, 0},             // maybe more comes
        {"\x1b", true, {plain(27, 1)}, 1},  // nothing came: ESC
        {"\x1b\x1b", true, {plain(27, 1), plain(27, 1)}, 2},
        {"\x1b[", false, {}, 0},
        {"\x1b[", true, {alt(26)}, 2},
        {"\x1b[200~p", false, {plain('p')}, 7},  // unknown sequences are swallowed
        {"\x1b[99;2;3;4;5;6;7;8;9;10;11;12;13;14~x", false, {plain('x')}, 37},
        {"\x1b[12\r", false, {plain(13, 28)}, 5},
        {"\xc3\xa9\xe2\x96\x91", false, {plain(0x82), plain(0xB0)}, 5},  // UTF-8 to CP437
        {"\xe2\x82", false, {}, 0},
        {"\xe2\x82", true, {}, 2},
        {"\xff\xc3(", false, {plain('(')}, 3},
        {"\x1b[12;40R", false, {report(12, 40)}, 8},  // never a key (F3 is ESC O R)
        {"\n", false, {plain('\n')}, 1},
    };
    check_table(CONSOLE_KEY_RULES, cases);
    check_split(CONSOLE_KEY_RULES, cases);
}

TEST(TerminalKeys, TheCallersTerminal) {
    const std::vector<KeyCase> cases = {
        {"\x1b[B", true, {ext(80)}, 3},   // Down
        {"\x1b[6~", true, {ext(81)}, 4},  // PgDn
        {"\x1bOP", true, {ext(59)}, 3},   // F1: an extended key like any other, no trap
        {"\x1b[1;2D\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[24~",
         true,
         {ext(75), ext(71), ext(79), ext(82), ext(83), ext(73), ext(134)},
         29},
        {"\x1b", false, {}, 0},  // the rest may still come
        {"\x1b", true, {plain(27, 1)}, 1},
        {"\x1b[", true, {plain(27, 1), plain('[')}, 2},  // ESC, then a '[' typed
        {"\x1bx", true, {plain(27, 1), plain('x')}, 2},  // never Alt-X
        {"\x1b\x1b[A", true, {plain(27, 1), ext(72)}, 4},
        {"\x1b[24;80R\r", true, {report(24, 80), plain(13, 28)}, 9},
        {"a\nb", true, {plain('a'), plain(13, 28), plain('b')}, 3},  // a bare LF is Enter
        {std::string("\r\n\r\0\r\r", 6), true, {plain(13, 28), plain(13, 28), plain(13, 28), plain(13, 28)}, 6},
        {"\n\n", true, {plain(13, 28), plain(13, 28)}, 2},
        {"\x7f", true, {plain(8, 14)}, 1},  // DEL is a backspace
        {"caf\xc3\xa9 \xe2\x82\xac"
         "5",
         true,
         {plain('c'), plain('a'), plain('f'), plain(0x82), plain(' '), plain('?'), plain('5')},
         10},
        {"\xe2\x86\x90", true, {plain('?')}, 3},  // the arrow glyph of 1Bh is not an ESC
        {"\xff\x80", true, {plain('?'), plain('?')}, 2},
        {"\xc3", true, {plain('?')}, 1},
        // overlong forms, surrogates and values past U+10FFFF are no character:
        // never an ESC or an Enter
        {"\xe0\x80\x9b", true, {plain('?'), plain('?'), plain('?')}, 3},
        {"\xf0\x80\x80\x9b", true, {plain('?'), plain('?'), plain('?'), plain('?')}, 4},
        {"\xe0\x80\x8d", true, {plain('?'), plain('?'), plain('?')}, 3},
        {"\xc1\x9b", true, {plain('?'), plain('?')}, 2},
        {"\xed\xa0\x80", true, {plain('?'), plain('?'), plain('?')}, 3},
        {"\xf4\x90\x80\x80", true, {plain('?'), plain('?'), plain('?'), plain('?')}, 4},
        {"\xed\x9f\xbf\xf4\x8f\xbf\xbf", true, {plain('?'), plain('?')}, 7},  // the last of each are
        {"\xe0\xa0", false, {}, 0},                                           // a character may still come
        // a string the terminal sends is one unit, no key, ended by BEL or ST
        {"\x1b]0;title\x07x", true, {plain('x')}, 11},
        {"\x1bP1$r0m\x1b\\\r", true, {plain(13, 28)}, 10},
        {"\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\y", true, {plain('y')}, 21},
        {"\x1b]11;rgb:0/0/0\x1b[A", true, {ext(72)}, 17},  // broken off by another sequence
        {"\x1b]0;ti", false, {}, 0},
    };
    check_table(CALLER_UTF8, cases);
    check_split(CALLER_UTF8, cases);
    const std::vector<KeyCase> cp437 = {
        {"caf\x82\xc3\xa9", true, {plain('c'), plain('a'), plain('f'), plain(0x82), plain(0xC3), plain(0xA9)}, 6},
        {"\x1b[A\n", true, {ext(72), plain(13, 28)}, 4},
    };
    check_table(CALLER_CP437, cp437);
    check_split(CALLER_CP437, cp437);
}

TEST(TerminalKeys, AStringIsBoundedAndMaySpanReads) {
    // longer than any read: what one read holds is swallowed, the rest in the next
    TerminalKeyState state;
    TerminalKey out[16];
    size_t count = 0;
    const std::string first = "\x1b]0;" + std::string(100, 'a');
    EXPECT_EQ(decode_terminal_keys(reinterpret_cast<const uint8_t*>(first.data()), first.size(), true, CALLER_UTF8,
                                   state, out, 16, &count),
              first.size());
    EXPECT_EQ(count, 0u);
    const std::string rest = std::string(50, 'b') + "\x07x";
    EXPECT_EQ(decode_terminal_keys(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), true, CALLER_UTF8, state,
                                   out, 16, &count),
              rest.size());
    EXPECT_EQ(shown(out, count), shown(std::vector<TerminalKey>{plain('x')}.data(), 1));
    // one that never ends: past the bound its bytes are keys again
    state = TerminalKeyState{};
    const std::string endless = "\x1b]" + std::string(TERMINAL_STRING_LIMIT, 'c');
    size_t used = 0, keys = 0;
    while (used < endless.size()) {
        used += decode_terminal_keys(reinterpret_cast<const uint8_t*>(endless.data()) + used,
                                     std::min<size_t>(64, endless.size() - used), true, CALLER_UTF8, state, out, 16,
                                     &count);
        keys += count;
    }
    EXPECT_EQ(keys, 2u);
    // the sysop's terminal keeps ESC P as Alt-P
    state = TerminalKeyState{};
    EXPECT_EQ(decode_terminal_keys(reinterpret_cast<const uint8_t*>("\x1bP"), 2, true, CONSOLE_KEY_RULES, state, out,
                                   16, &count),
              2u);
    EXPECT_EQ(shown(out, count), shown(std::vector<TerminalKey>{alt(25)}.data(), 1));
}
