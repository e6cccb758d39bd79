// Choosing the caller's character set, and the question that tells a UTF-8
// terminal from a CP437 one.
#include "io/charset.h"

#include <algorithm>
#include <string>

#include "io/door_io.h"
#include "io/input.h"
#include "io/text.h"
#include "io/timekeeping.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"

namespace {

// Only blanks and tabs are cut. Text made of nothing else comes back empty, which parse_charset
// reads as auto.
std::string lower_trimmed(std::string_view text) {
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string_view::npos) return "";
    const size_t b = text.find_last_not_of(" \t");
    std::string s(text.substr(a, b - a + 1));
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// While the door waits, an ESC that comes is the answer's start, not the ESC
// key: a client that writes a byte per packet sends the rest a round trip
// later. An answer begun by the deadline has one window more for its rest.
bool await_cursor_report(DoorIo& io, int64_t limit_ms, int& row, int& column) {
    KeyDecoder& keys = io.caller_keys;
    int64_t deadline = monotonic_ms() + limit_ms;
    bool extended = false, answered = false;
    keys.answer_due_ms = deadline;
    // before the bytes are decided at the deadline, and after a read there
    auto extend_if_begun = [&] {
        if (extended || keys.pending_count == 0 || monotonic_ms() < deadline) return;
        extended = true;
        deadline = std::max(deadline, keys.last_bytes_ms + CALLER_KEY_WINDOW_MAX_MS);
        keys.answer_due_ms = deadline;
    };
    for (;;) {
        extend_if_begun();
        answered = caller_take_cursor_report(keys, io.machine.line, row, column);
        if (answered || serial_carrier_lost(io.machine.line)) break;
        extend_if_begun();
        if (monotonic_ms() >= deadline) break;
        // ticks as the allowance counts them (18.2 a second): never later than the deadline
        const int64_t left_ms = deadline - monotonic_ms();
        door_idle_wait(io, WaitFor{false, false, int32_t(left_ms * TICKS_PER_MINUTE / 60000)});
    }
    keys.answer_due_ms = -1;
    return answered;
}

void use_charset(DoorIo& io, bool utf8) {
    io.caller_keys.rules.utf8 = utf8;
    io.caller_output.utf8 = utf8;
    io.caller_output.ff_as_blank = !utf8 && serial_relayed_by_bbs(io.machine.line);
}

}  // namespace

// On false charset keeps its value, so the AUTO that door_choose_charset starts with stands.
bool parse_charset(std::string_view text, Charset& charset) {
    const std::string s = lower_trimmed(text);
    if (s.empty() || s == "auto")
        charset = Charset::AUTO;
    else if (s == "cp437")
        charset = Charset::CP437;
    else if (s == "utf8" || s == "utf-8")
        charset = Charset::UTF8;
    else
        return false;
    return true;
}

// A round trip of 100 ms gives 300, raised to 500; 400 ms gives 1200; anything above 1000 ms stays
// at 3000.
int64_t second_answer_ms(int64_t round_trip_ms) {
    return std::clamp<int64_t>(3 * round_trip_ms, CHARSET_SECOND_ANSWER_MIN_MS, CHARSET_SECOND_ANSWER_MAX_MS);
}

bool terminal_shows_utf8(DoorIo& io, bool* first_answered) {
    const std::string ask = "\x1b[6n";
    int row = 0, column = 0, row_after = 0, column_after = 0;
    // from the first column: wherever the BBS left the cursor, even just past
    // the last column (where xterm and tmux report it differently)
    serial_send(io.machine.line, "\r" + ask);
    const int64_t asked = monotonic_ms();
    const bool first = await_cursor_report(io, CHARSET_FIRST_ANSWER_MS, row, column);
    if (first_answered) *first_answered = first;
    if (!first) return false;
    const int64_t round_trip = monotonic_ms() - asked;
    // a key's window follows the link: the answers took a round trip each,
    // and a byte-a-packet client's answer its own gap as well
    caller_keys_follow_link(io.caller_keys, round_trip);
    serial_send(io.machine.line, "\xC3\xA9" + ask);  // e acute: one glyph in UTF-8, two in CP437
    const int64_t asked_again = monotonic_ms();
    const bool answered = await_cursor_report(io, second_answer_ms(round_trip), row_after, column_after);
    if (answered) caller_keys_follow_link(io.caller_keys, monotonic_ms() - asked_again);
    serial_send(io.machine.line, "\r  \r");  // what the question drew, erased
    return answered && row_after == row && column_after - column == 1;
}

void door_choose_charset(DoorIo& io) {
    // what the socket knows of the link already (the BBS's own exchange with
    // the caller): a set charset asks nothing that could measure it
    if (const int round_trip = serial_round_trip_ms(io.machine.line); round_trip >= 0)
        caller_keys_follow_link(io.caller_keys, round_trip);
    Charset charset = Charset::AUTO;
    const std::string setting = serial_charset_setting(io.machine.line);
    if (!parse_charset(setting, charset))
        sysop_notice(io.machine, "GRINBOX_CHARSET=" + setting + " is not auto, cp437 or utf8; using auto");
    if (charset != Charset::AUTO) {
        use_charset(io, charset == Charset::UTF8);
        io.machine.record.charset = charset == Charset::UTF8 ? "set:utf8" : "set:cp437";
        return;
    }
    bool answered = false;
    const bool asked = io.kit.caller.emulation >= 1 && serial_is_interactive(io.machine.line);
    const bool utf8 = asked && terminal_shows_utf8(io, &answered);
    use_charset(io, utf8);
    io.machine.record.charset = utf8       ? "auto:utf8"
                                : !asked   ? "auto:cp437-not-asked"
                                : answered ? "auto:cp437"
                                           : "auto:cp437-no-answer";
}
