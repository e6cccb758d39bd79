// The caller's bytes decoded into keys, with the window that tells an ESC
// key from the start of a sequence.
#include "io/caller_keys.h"

#include "platform/clock.h"
#include "platform/serial.h"

namespace {

TerminalKeyRules rules(const CallerKeys& c) { return TerminalKeyRules{false, c.utf8, '?', true}; }

std::string key_string(const BiosKey& k) {
    if (k.ascii != 0 || k.scan == 0) return std::string(1, char(k.ascii));  // a NUL is a key of its own
    return std::string{'\0', char(k.scan)};
}

void decode_pending(CallerKeys& c, bool final) {
    TerminalKey keys[sizeof c.pending];
    size_t decoded = 0;
    const size_t room = sizeof c.keys / sizeof c.keys[0] - c.count;
    const size_t used = decode_terminal_keys(c.pending, c.pending_count, final, rules(c), c.state, keys, room, &decoded);
    for (size_t i = 0; i < decoded; ++i) {
        if (keys[i].cursor_report) {
            c.report_seen = true;
            c.report_row = keys[i].row;
            c.report_column = keys[i].column;
            continue;
        }
        c.keys[(c.head + c.count) % (sizeof c.keys / sizeof c.keys[0])] = key_string(keys[i].key);
        ++c.count;
    }
    for (size_t i = used; i < c.pending_count; ++i) c.pending[i - used] = c.pending[i];
    c.pending_count -= used;
    if (used > 0) c.pending_since = monotonic_ms();
}

bool window_passed(const CallerKeys& c) { return monotonic_ms() - c.pending_since >= CALLER_KEY_WINDOW_MS; }

}  // namespace

bool caller_key_waiting(CallerKeys& c) {
    constexpr size_t room = sizeof c.keys / sizeof c.keys[0];
    // what waited past its window is whole before anything newer joins it
    if (c.pending_count > 0 && window_passed(c)) decode_pending(c, true);
    // the line keeps what does not fit: a caller who types ahead waits there
    while (c.count < room && c.pending_count < sizeof c.pending && serial_data_waiting()) {
        if (c.pending_count == 0) c.pending_since = monotonic_ms();
        c.pending[c.pending_count++] = serial_read_char();
        if (c.pending_count == sizeof c.pending || !serial_data_waiting()) decode_pending(c, false);
    }
    if (c.pending_count > 0 && c.count < room) {
        decode_pending(c, window_passed(c) || c.pending_count == sizeof c.pending);
    }
    return c.count > 0;
}

std::string caller_read_key(CallerKeys& c) {
    if (!caller_key_waiting(c)) return "";
    std::string key = c.keys[c.head];
    c.head = (c.head + 1) % (sizeof c.keys / sizeof c.keys[0]);
    --c.count;
    return key;
}

void caller_flush_keys(CallerKeys& c) {
    serial_flush_input();
    c.pending_count = 0;
    c.state = TerminalKeyState{};
    c.head = c.count = 0;
}

bool caller_take_cursor_report(CallerKeys& c, int& row, int& column) {
    caller_key_waiting(c);
    if (!c.report_seen) return false;
    c.report_seen = false;
    row = c.report_row;
    column = c.report_column;
    return true;
}
