// The caller's keys as terminals send them: escape sequences (arrows, PgUp,
// F-keys) become one extended key, a lone ESC is ESC once a short window has
// passed, a bare LF is Enter, DEL a backspace, a UTF-8 caller's characters
// their CP437 bytes. A cursor-position report is kept for the one who asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/door_key.h"
#include "platform/key_queue.h"
#include "platform/machine.h"
#include "platform/terminal_keys.h"

// How long the rest of an escape sequence (or the LF of a CR LF) may take to
// follow. A terminal sends a key's sequence in one write; over a network, or
// from a client that writes a byte at a time, its bytes may still come in
// several reads, a little apart.
constexpr int CALLER_KEY_WINDOW_MS = 50;

struct CallerKeys {
    bool utf8 = false;         // the caller's terminal shows UTF-8
    uint8_t pending[64] = {};  // bytes read, not yet a whole key
    size_t pending_count = 0;
    int64_t last_bytes_ms = 0;  // when the latest bytes were taken from the line
    TerminalKeyState state;
    KeyQueue<64> keys;         // keys decoded, not yet taken (a batch of them)
    bool report_seen = false;  // the latest cursor-position report
    int report_row = 0, report_column = 0;
};

// Takes what the line holds and tells whether a whole key waits.
bool caller_key_waiting(CallerKeys& c, CallerLine& line);
// The next key, taken; none when none waits.
std::optional<DoorKey> caller_read_key(CallerKeys& c, CallerLine& line);
// Everything received and not yet taken is dropped (the line's too).
void caller_flush_keys(CallerKeys& c, CallerLine& line);
// A cursor-position report that arrived since the last call.
bool caller_take_cursor_report(CallerKeys& c, CallerLine& line, int& row, int& column);
// While bytes wait that may still become one key with what follows, the
// moment (on monotonic_ms) when they are decided alone; -1 when none wait.
int64_t caller_keys_due_ms(const CallerKeys& c);
