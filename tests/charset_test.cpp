#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "io/caller_output.h"
#include "io/charset.h"
#include "io/commands.h"
#include "io/door_io.h"
#include "io/input.h"
#include "io/print.h"
#include "jokes/screens.h"
#include "platform/clock.h"
#include "startup/door_main.h"
#include "tests/kit_fixture.h"

namespace {

// A terminal that answers cursor requests: it counts the columns its glyphs
// take, a UTF-8 one a column per character, a CP437 one a column per byte.
struct TerminalModel {
    explicit TerminalModel(bool utf8_ = true) : utf8(utf8_) {}
    bool utf8;
    int row = 1, column = 1;  // column 81: just past the last one, the next glyph wraps
    bool xterm = false;       // reports column 80 for a cursor past the last column (tmux: 81)
    int delay_ticks = 0;      // the link's round trip
    int split_ticks = 0;      // a client that sends a byte a packet: the rest this much after the ESC
    std::string sequence;     // an ESC sequence coming in
    void operator()(std::string_view sent) {
        for (unsigned char b : sent) {
            if (!sequence.empty() || b == 0x1B) {
                sequence.push_back(char(b));
                if (sequence.size() > 2 && b >= 0x40) finish();
                continue;
            }
            if (b == '\r')
                column = 1;
            else if (b == '\n')
                ++row;
            else if (b >= 0x20 && (!utf8 || (b & 0xC0) != 0x80))
                glyph();
        }
    }
    void glyph() {
        if (column > 80) {
            ++row;
            column = 1;
        }
        ++column;
    }
    void finish() {
        if (sequence == "\x1b[6n") {
            const int shown = xterm ? std::min(column, 80) : column;
            const std::string report = "\x1b[" + std::to_string(row) + ";" + std::to_string(shown) + "R";
            if (split_ticks > 0) {
                fake::line_at(fake::now() + delay_ticks, report.substr(0, 1));
                fake::line_at(fake::now() + delay_ticks + split_ticks, report.substr(1));
            } else if (delay_ticks > 0)
                fake::line_at(fake::now() + delay_ticks, report);
            else
                fake::state.line_in += report;
        } else if (sequence.back() == 'H') {
            int r = 1, c = 1;
            if (std::sscanf(sequence.c_str() + 2, "%d;%d", &r, &c) < 2) r = c = 1;
            row = r;
            column = c;
        }
        sequence.clear();
    }
};

// The charset question asked of a UTF-8 terminal whose answers come
// delay_ticks late, their rest split_ticks after their ESC (a client that
// sends a byte a packet).
void ask_a_slow_terminal(Door& door, int delay_ticks, int split_ticks = 0) {
    TerminalModel m(true);
    m.delay_ticks = delay_ticks;
    m.split_ticks = split_ticks;
    fake::state.terminal = [&m](std::string_view s) { m(s); };
    open_test_door(door);
    door_choose_charset(door.io);
    fake::state.terminal = nullptr;
}

// Runs a call up to the closing screen and returns its prompt as sent to the caller, or the whole
// output when no prompt is found. A null model is a terminal that never answers.
std::string closing_prompt(std::string setting, bool interactive, const TerminalModel* model, int graphics = 1) {
    Door& door = reset_door();
    fake::state.charset_setting = setting;
    fake::state.line_interactive = interactive;
    // Works on a copy, so the caller's model keeps its starting column for another run. The
    // terminal callback refers to this local, so it has to be cleared before the function returns.
    TerminalModel copy = model ? *model : TerminalModel{};
    if (model) fake::state.terminal = [&copy](std::string_view s) { copy(s); };
    open_test_door(door, {.graphics = std::to_string(graphics)});
    door_choose_charset(door.io);
    fake::take_line_output();
    door.reader.enter_glyph = "\x11\xC4\xD9";
    fake::type_key(13);
    run_door([&] { show_closing_screen(door.io, door.reader); });
    fake::state.terminal = nullptr;
    const std::string out = fake::state.line_out;
    const size_t at = out.find("Hit Enter key ");
    return at == std::string::npos ? out : out.substr(at, out.find(" to exit.", at) + 9 - at);
}

// The same three glyphs in both prompts: the bytes 11h C4h D9h as they are for CP437, and their
// Unicode characters for UTF-8.
const std::string CP437_PROMPT = "Hit Enter key \x11\xC4\xD9 to exit.";
const std::string UTF8_PROMPT = "Hit Enter key \u25C4\u2500\u2518 to exit.";

}  // namespace

TEST(Charset, TheSettingInAnyCaseWithBlanks) {
    const std::pair<const char*, Charset> good[] = {
        {"", Charset::AUTO},       {"auto", Charset::AUTO}, {" AUTO ", Charset::AUTO}, {"cp437", Charset::CP437},
        {"CP437", Charset::CP437}, {"utf8", Charset::UTF8}, {"Utf8", Charset::UTF8},   {"utf-8 ", Charset::UTF8},
    };
    for (auto [text, want] : good) {
        // Starts as CP437, so that a result of AUTO or UTF8 shows that the call wrote it.
        Charset c = Charset::CP437;
        EXPECT_TRUE(parse_charset(text, c)) << text;
        EXPECT_EQ(c, want) << text;
    }
    Charset c = Charset::AUTO;
    EXPECT_FALSE(parse_charset("latin1", c));
    // Blanks are dropped around the word but not inside it: "utf-8 " passes above, this does not.
    EXPECT_FALSE(parse_charset("utf 8", c));
}

TEST(Charset, TheCallersTerminalIsAsked) {
    TerminalModel utf8(true), cp437(false);
    EXPECT_EQ(closing_prompt("", true, &utf8), UTF8_PROMPT);
    EXPECT_EQ(closing_prompt("", true, &cp437), CP437_PROMPT);
    EXPECT_EQ(closing_prompt("auto", true, &utf8, 2), UTF8_PROMPT);  // AVATAR callers are asked too
    // a silent terminal is CP437, after a second at most
    Door& door = reset_door();
    fake::state.line_interactive = true;
    open_test_door(door);
    const int64_t start = fake::now();
    door_choose_charset(door.io);
    // At 18.2 ticks a second, a wait of one second takes 18 to 20 ticks here; the lower bound
    // below catches a door that gives up early.
    EXPECT_LE(fake::now() - start, 20);
    EXPECT_GE(fake::now() - start, 18);
    // With no answer to the first request the test character is never sent, so there is nothing to
    // erase.
    EXPECT_EQ(fake::take_line_output(), "\r\x1b[6n");
    EXPECT_EQ(closing_prompt("", true, nullptr), CP437_PROMPT);
    // what the question drew is erased
    reset_door();
    fake::state.line_interactive = true;
    fake::state.terminal = [m = TerminalModel(true)](std::string_view s) mutable { m(s); };
    open_test_door(door);
    door_choose_charset(door.io);
    fake::state.terminal = nullptr;
    // Two blanks for one character, because a CP437 terminal would have shown its two bytes as two
    // glyphs.
    EXPECT_EQ(fake::take_line_output(), "\r\x1b[6n\xC3\xA9\x1b[6n\r  \r");
}

TEST(Charset, WhereverTheCursorStandsAndHoweverFarTheTerminal) {
    struct Case {
        const char* name;
        bool utf8, xterm;
        // delay_ticks is the whole round trip: 300 ms each way is 600 ms or about 11 ticks, and
        // 450 ms each way is 900 ms or about 17, still inside the first second.
        int column, delay_ticks;
    };
    const Case cases[] = {
        {"UTF-8 xterm just past the last column", true, true, 81, 0},
        {"CP437 xterm just past the last column", false, true, 81, 0},
        {"CP437 xterm at column 79", false, true, 79, 0},
        {"UTF-8 tmux just past the last column", true, false, 81, 0},
        {"UTF-8 over 300 ms each way", true, false, 10, 11},
        {"CP437 over 300 ms each way", false, false, 10, 11},
        {"UTF-8 over 450 ms each way", true, false, 10, 17},
    };
    // The question opens with a carriage return, so the start column does not matter. Without it a
    // CP437 xterm at column 79 would move to 81 but report 80, one column on, just like a UTF-8
    // terminal.
    for (const Case& c : cases) {
        TerminalModel m(c.utf8);
        m.xterm = c.xterm;
        m.column = c.column;
        m.delay_ticks = c.delay_ticks;
        EXPECT_EQ(closing_prompt("", true, &m), c.utf8 ? UTF8_PROMPT : CP437_PROMPT) << c.name;
    }
    // the second wait follows the first answer's round trip, within bounds
    EXPECT_EQ(second_answer_ms(40), 500);
    // Three times the round trip: 600 gives 1800. For 40 that would be only 120, which is raised
    // to 500.
    EXPECT_EQ(second_answer_ms(600), 1800);
    EXPECT_EQ(second_answer_ms(1000), 3000);
}

TEST(Charset, AnAnswerTooLateIsSwallowedNotTyped) {
    Door& door = reset_door();
    fake::state.line_interactive = true;
    ask_a_slow_terminal(door, 25);  // past the first second
    EXPECT_FALSE(door.io.caller_output.utf8);
    fake::type_line("x");
    std::optional<DoorKey> key;
    run_door([&] {
        for (int i = 0; i < 100 && !key; ++i) {
            key = door_poll_key(door.io);
            if (!key) door_idle_wait(door.io, WaitFor{});
        }
    });
    EXPECT_EQ(key, DoorKey{'x'});
}

// A client that writes a byte per packet over a real link: the ESC of each
// answer comes alone, the rest a round trip (and a delayed ACK) later.
TEST(Charset, AnAnswerInPiecesIsFoundAndItsEscIsNoKey) {
    struct Case {
        const char* name;
        int delay_ticks, split_ticks;
    };
    const Case cases[] = {
        {"the rest 110 ms after its ESC", 1, 2},
        {"150 ms each way", 6, 6},
        {"300 ms each way: the rest after the first second", 11, 12},
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        fake::state.line_interactive = true;
        ask_a_slow_terminal(door, c.delay_ticks, c.split_ticks);
        EXPECT_EQ(fake::state.record.charset, "auto:utf8") << c.name;
        EXPECT_FALSE(caller_key_waiting(door.io.caller_keys, door.io.machine.line)) << c.name;
    }
}

TEST(Keys, TheWindowFollowsTheLinksRoundTrip) {
    // at least the round trip and a delayed ACK, never under a fast link's, bounded
    const std::pair<int, int> windows[] = {{0, 50}, {10, 50}, {30, 70}, {600, 640}, {1240, 1000}, {90000, 1000}};
    for (auto [round_trip, window] : windows) EXPECT_EQ(caller_key_window_ms(round_trip), window) << round_trip;
    struct Case {
        const char* name;
        int delay_ticks, split_ticks, socket_round_trip_ms;
        int window_ms;
    };
    const Case cases[] = {
        {"a terminal on a fast link", 0, 0, -1, 50},
        {"byte a packet, 150 ms each way", 6, 6, -1, caller_key_window_ms(12 * 1000 / TICKS_PER_SECOND)},
        {"the charset set, the socket's own measure", -1, 0, 300, 340},
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        fake::state.line_interactive = true;
        fake::state.line_round_trip_ms = c.socket_round_trip_ms;
        if (c.delay_ticks < 0) fake::state.charset_setting = "utf8";
        ask_a_slow_terminal(door, c.delay_ticks, c.split_ticks);
        const int window = door.io.caller_keys.window_ms;
        EXPECT_NEAR(window, c.window_ms, 60) << c.name;
        // an arrow whose rest comes within the window is one key; a lone ESC
        // is ESC once the window has passed, not much later
        const int gap_ticks = std::max(1, int((window - 30) * TICKS_PER_SECOND / 1000));
        if (window > 100) {
            fake::line_at(fake::now() + 2, "\x1b");
            fake::line_at(fake::now() + 2 + gap_ticks, "[B");
            EXPECT_EQ(door_get_key(door.io), (DoorKey{0, 0x50})) << c.name;
        }
        fake::line_at(fake::now() + 2, "\x1b");
        const int64_t sent = fake::now() + 2;
        EXPECT_EQ(door_get_key(door.io), ESC_KEY) << c.name;
        const double waited_ms = double(fake::now() - sent) * 1000 / TICKS_PER_SECOND;
        EXPECT_GE(waited_ms, window) << c.name;
        EXPECT_LE(waited_ms, window + 2 * 1000 / TICKS_PER_SECOND) << c.name;
    }
}

// The Enter that chose the door at the BBS's menu, relayed to the door
// already waiting or just after its question: the title waits for its own.
TEST(Title, WaitsForAKeyTypedOnceItIsShown) {
    for (bool after_question : {false, true}) {
        Door& door = reset_door();
        fake::write_file("door.sys", door_sys("60", "GR"));
        fake::write_file("grinbox.dat", "=Joke 1\r\nline 2\r\n");
        fake::state.line_interactive = true;
        TerminalModel m(true);
        m.delay_ticks = 3;
        fake::state.terminal = [&m](std::string_view s) { m(s); };
        if (after_question)
            fake::call_at(fake::now() + 1, [] { fake::state.line_in += "\r"; });
        else
            fake::state.line_in = "\r";
        fake::line_at(fake::now() + 40, "\x1b");  // at the title: no page was drawn
        fake::line_at(fake::now() + 60, "\r");
        EXPECT_EQ(visit(door), 0);
        fake::state.terminal = nullptr;
        ASSERT_EQ(fake::state.call_records.size(), 1u);
        EXPECT_EQ(record_values(fake::state.call_records[0], "ended charset"), "esc-at-title auto:utf8")
            << fake::state.call_records[0];
    }
}

TEST(Charset, TheSettingWinsAndOnlyTerminalsAreAsked) {
    TerminalModel utf8(true);
    EXPECT_EQ(closing_prompt("utf8", false, nullptr), UTF8_PROMPT);
    EXPECT_EQ(closing_prompt("cp437", true, &utf8), CP437_PROMPT);
    EXPECT_EQ(closing_prompt("", false, &utf8), CP437_PROMPT);     // a pipe cannot answer
    EXPECT_EQ(closing_prompt("bogus", true, &utf8), UTF8_PROMPT);  // told, then auto
    EXPECT_EQ(fake::state.sysop_notices.size(), 1u);
}

TEST(CallerOutput, GlyphsAsUtf8ControlsAsTheyAre) {
    struct Case {
        int emulation;
        bool utf8;
        std::string text, sent;
    };
    // Escape sequences pass unchanged while the text around them is converted. In the long AVATAR
    // case only the first B0h becomes a glyph, since it follows a complete command; C4h, the
    // second B0h and DBh are arguments, and converting them would break the commands.
    const Case cases[] = {
        {1, true, "\x11\xC4\xD9 caf\x82", "\u25C4\u2500\u2518 caf\u00E9"},
        {1, true, std::string("\x01\x7f\0", 3), "\u263A\u2302 "},  // glyphs below 20h, 7Fh, NUL a blank
        {1, true, "\a\b\t\r\n", "\a\b\t\r\n"},
        {1, true, "\x1b[1;33m\xDB\x1b[12;40H", "\x1b[1;33m\u2588\x1b[12;40H"},
        {1, true, "\f", std::string(ANSI_FORM_FEED)},
        {1, false, "\f\xDB", std::string(ANSI_FORM_FEED) + "\xDB"},
        {2, true, "\f", "\f"},
        {0, true, "\f\xB0", "\f\u2591"},
        // AVATAR commands and their arguments stay bytes
        {2, true, "\x16\x01\x1f\xB0\x16\x08\x0c\x05\x19\xC4\x05\x16\x19\x02\xB0\x0d\x03\x16\x0d\x1e\xDB\x02\x03",
         "\x16\x01\x1f\u2591\x16\x08\x0c\x05\x19\xC4\x05\x16\x19\x02\xB0\x0d\x03\x16\x0d\x1e\xDB\x02\x03"},
        {1, true, "\x16\x01", "\u25AC\u263A"},  // not an AVATAR caller: glyphs
    };
    for (const Case& c : cases) {
        CallerOutput output;
        output.utf8 = c.utf8;
        EXPECT_EQ(caller_bytes(output, c.text, c.emulation), c.sent) << testing::PrintToString(c.text);
    }
    // FFh on a line a BBS relays: a blank for CP437 callers, U+00A0 for UTF-8
    // ones; the page layout and the mirror keep the byte
    for (bool utf8 : {false, true}) {
        CallerOutput relayed;
        relayed.utf8 = utf8;
        // Needed for CP437 only: in UTF-8 the byte leaves as C2h A0h, so no FFh reaches the line.
        relayed.ff_as_blank = !utf8;
        EXPECT_EQ(caller_bytes(relayed, "\xFF% percent", 1), utf8 ? "\u00A0% percent" : " % percent");
    }
    Door& door = reset_door();
    fake::state.line_relayed = true;
    fake::state.charset_setting = "cp437";
    open_test_door(door);
    door_choose_charset(door.io);
    fake::take_line_output();
    run_door([&] {
        // Two literals, because in a single one the A would be read as another hex digit of the
        // escape.
        door_print(door.io,
                   "\xFF"
                   "A");
    });
    EXPECT_EQ(fake::take_line_output(), " A");
    // The blank is put in on the way to the line only; the local screen still holds the byte that
    // was printed.
    EXPECT_EQ(fake::screen_char(1, 1), 0xFF);
    // a sequence split between two texts
    CallerOutput output;
    output.utf8 = true;
    EXPECT_EQ(caller_bytes(output, "\x1b[1", 1) + caller_bytes(output, ";44m\xB0", 1), "\x1b[1;44m\u2591");
}
