// The caller's keys as terminals send them: escape sequences (arrows, PgUp,
// F-keys) become one extended key, a lone ESC is ESC once a short window has
// passed, a bare LF is Enter, DEL a backspace, a UTF-8 caller's characters
// their CP437 bytes. A cursor-position report is kept for the one who asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/door_key.h"
#include "platform/key_decoder.h"
#include "platform/machine.h"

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

// The caller's decoder: ESC never means Alt, a bare LF is Enter, a
// character with no CP437 glyph is '?', and bytes are CP437 until the
// caller's terminal is found to show UTF-8 (rules.utf8).
constexpr TerminalKeyRules CALLER_KEY_RULES{false, false, '?', true};
inline KeyDecoder caller_key_decoder() {
    KeyDecoder d;
    d.rules = CALLER_KEY_RULES;
    d.window_ms = CALLER_KEY_WINDOW_MS;
    return d;
}

// Takes what the line holds and tells whether a whole key waits.
bool caller_key_waiting(KeyDecoder& c, CallerLine& line);
// The next key, taken; none when none waits.
std::optional<DoorKey> caller_read_key(KeyDecoder& c, CallerLine& line);
// Keys taken from the line in one look and not yet given: what the door does
// for that look (the check point, the sysop keys, a look at the clock)
// serves them all, so a flood costs those once a batch, not once a key.
inline bool caller_keys_in_hand(const KeyDecoder& c) { return !c.keys.empty(); }
// Everything received and not yet taken is dropped (the line's too).
void caller_flush_keys(KeyDecoder& c, CallerLine& line);
// A cursor-position report that arrived since the last call.
bool caller_take_cursor_report(KeyDecoder& c, CallerLine& line, int& row, int& column);
// The window for a link whose round trip (a question's answer, or the
// socket's own measure) took round_trip_ms; it only ever grows.
int caller_key_window_ms(int64_t round_trip_ms);
void caller_keys_follow_link(KeyDecoder& c, int64_t round_trip_ms);
