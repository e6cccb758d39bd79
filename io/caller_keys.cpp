// The caller's bytes decoded into keys, with the window that tells an ESC
// key from the start of a sequence, and a CR LF from a CR and a later LF.
#include "io/caller_keys.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/serial.h"

namespace {

TerminalKeyRules rules(const CallerKeys& c) { return TerminalKeyRules{false, c.utf8, '?', true}; }

void decode_pending(CallerKeys& c, bool final) {
    TerminalKey keys[sizeof c.pending];
    size_t decoded = 0;
    const size_t room = c.keys.room() - c.keys.count;
    const size_t used =
        decode_terminal_keys(c.pending, c.pending_count, final, rules(c), c.state, keys, room, &decoded);
    for (size_t i = 0; i < decoded; ++i) {
        if (keys[i].cursor_report) {
            c.report_seen = true;
            c.report_row = keys[i].row;
            c.report_column = keys[i].column;
            continue;
        }
        c.keys.push(keys[i]);
    }
    for (size_t i = used; i < c.pending_count; ++i) c.pending[i - used] = c.pending[i];
    c.pending_count -= used;
}

// Everything the line holds now, as far as there is room: the clock is read
// once for the lot, not per byte, so a flood costs little.
bool take_line(CallerKeys& c, CallerLine& line) {
    bool took = false;
    while (!c.keys.full() && serial_data_waiting(line)) {
        if (c.pending_count == sizeof c.pending) {
            decode_pending(c, false);
            if (c.pending_count == sizeof c.pending) decode_pending(c, true);  // no key is this long
            continue;
        }
        if (!took) {
            const int64_t now = monotonic_ms();
            // what comes after a quiet window starts afresh: a LF then is a
            // key of its own, not the end of an earlier CR
            if (c.pending_count == 0 && now - c.last_bytes_ms >= c.window_ms) c.state = TerminalKeyState{};
            c.last_bytes_ms = now;
            took = true;
        }
        c.pending[c.pending_count++] = serial_read_char(line);
    }
    return took;
}

void take_and_decode(CallerKeys& c, CallerLine& line) {
    const bool took = take_line(c, line);
    if (c.keys.full() || c.pending_count == 0) return;
    // a sequence cut off is decided alone only once its window has really
    // passed with nothing more (and the door is not waiting for an answer)
    decode_pending(c, !took && monotonic_ms() >= caller_keys_due_ms(c));
}

}  // namespace

bool caller_key_waiting(CallerKeys& c, CallerLine& line) {
    // keys in hand are taken first; the line keeps the rest meanwhile
    if (c.keys.empty()) take_and_decode(c, line);
    return !c.keys.empty();
}

std::optional<DoorKey> caller_read_key(CallerKeys& c, CallerLine& line) {
    if (!caller_key_waiting(c, line)) return std::nullopt;
    return door_key(c.keys.pop().key);
}

void caller_flush_keys(CallerKeys& c, CallerLine& line) {
    serial_flush_input(line);
    c.pending_count = 0;
    c.state = TerminalKeyState{};
    c.keys.clear();
}

bool caller_take_cursor_report(CallerKeys& c, CallerLine& line, int& row, int& column) {
    take_and_decode(c, line);
    if (!c.report_seen) return false;
    c.report_seen = false;
    row = c.report_row;
    column = c.report_column;
    return true;
}

int64_t caller_keys_due_ms(const CallerKeys& c) {
    if (c.pending_count == 0) return -1;
    return std::max(c.last_bytes_ms + c.window_ms, c.answer_due_ms);
}

bool caller_keys_pending(const CallerKeys& c) { return c.pending_count > 0; }

int caller_key_window_ms(int64_t round_trip_ms) {
    return int(
        std::clamp<int64_t>(round_trip_ms + CALLER_KEY_DELAYED_ACK_MS, CALLER_KEY_WINDOW_MS, CALLER_KEY_WINDOW_MAX_MS));
}

void caller_keys_follow_link(CallerKeys& c, int64_t round_trip_ms) {
    c.window_ms = std::max(c.window_ms, caller_key_window_ms(round_trip_ms));
}
