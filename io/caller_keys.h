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
// several reads, a little apart. This is the window on a fast link; on a
// slower one it follows the link's round trip (caller_keys_follow_link).
constexpr int CALLER_KEY_WINDOW_MS = 50;
// A client that writes a byte per packet with TCP's defaults sends the rest
// of a sequence only when its first byte is acknowledged: a round trip, plus
// the receiver's delayed ACK (up to 40 ms on Linux) where it is not told to
// acknowledge at once. The window never waits longer than the most.
constexpr int CALLER_KEY_DELAYED_ACK_MS = 40;
constexpr int CALLER_KEY_WINDOW_MAX_MS = 1000;

struct CallerKeys {
    bool utf8 = false;         // the caller's terminal shows UTF-8
    uint8_t pending[64] = {};  // bytes read, not yet a whole key
    size_t pending_count = 0;
    int64_t last_bytes_ms = 0;  // when the latest bytes were taken from the line
    int window_ms = CALLER_KEY_WINDOW_MS;
    // while the door waits for the answer to its own question (until this
    // moment; -1 when it asks nothing), a sequence begun is that answer
    // coming in, never decided alone
    int64_t answer_due_ms = -1;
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
// True while bytes wait that may still become one key (an answer begun).
bool caller_keys_pending(const CallerKeys& c);
// The window for a link whose round trip (a question's answer, or the
// socket's own measure) took round_trip_ms; it only ever grows.
int caller_key_window_ms(int64_t round_trip_ms);
void caller_keys_follow_link(CallerKeys& c, int64_t round_trip_ms);
