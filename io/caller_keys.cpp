// The caller's bytes decoded into keys, with the window that tells an ESC
// key from the start of a sequence, and a CR LF from a CR and a later LF.
#include "io/caller_keys.h"

#include <algorithm>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial.h"

namespace {

// Everything the line holds now, as far as the queue has room, handed to the
// decoder in the pieces the line holds it in: the clock is read once for the
// lot, so a flood costs little.
bool take_line(KeyDecoder& c, CallerLine& line) {
    bool took = false;
    int64_t now = 0;
    while (!key_decoder_full(c)) {
        const std::string_view in = serial_input(line);
        if (in.empty()) break;
        if (!took) now = monotonic_ms();
        const size_t used = key_decoder_feed(c, reinterpret_cast<const uint8_t*>(in.data()), in.size(), now);
        serial_consume(line, used);
        if (used == 0) break;
        took = true;
    }
    return took;
}

void take_and_decode(KeyDecoder& c, CallerLine& line) {
    // a sequence cut off is decided alone only once its window has really
    // passed with nothing more (and the door is not waiting for an answer)
    if (!take_line(c, line) && c.pending_count > 0) key_decoder_settle(c, monotonic_ms());
}

}  // namespace

bool caller_key_waiting(KeyDecoder& c, CallerLine& line) {
    // keys in hand are taken first; the line keeps the rest meanwhile
    if (c.keys.empty()) take_and_decode(c, line);
    return !c.keys.empty();
}

std::optional<DoorKey> caller_read_key(KeyDecoder& c, CallerLine& line) {
    if (!caller_key_waiting(c, line)) return std::nullopt;
    return door_key(c.keys.pop().key);
}

void caller_flush_keys(KeyDecoder& c, CallerLine& line) {
    serial_flush_input(line);
    key_decoder_clear(c);
}

bool caller_take_cursor_report(KeyDecoder& c, CallerLine& line, int& row, int& column) {
    take_and_decode(c, line);
    if (!c.report_seen) return false;
    c.report_seen = false;
    row = c.report_row;
    column = c.report_column;
    return true;
}

int caller_key_window_ms(int64_t round_trip_ms) {
    return int(
        std::clamp<int64_t>(round_trip_ms + CALLER_KEY_DELAYED_ACK_MS, CALLER_KEY_WINDOW_MS, CALLER_KEY_WINDOW_MAX_MS));
}

void caller_keys_follow_link(KeyDecoder& c, int64_t round_trip_ms) {
    c.window_ms = std::max(c.window_ms, caller_key_window_ms(round_trip_ms));
}
