// The decoder's bytes and keys between the pieces a terminal sends.
#include "platform/key_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

// A key that is kept aside rather than queued.
bool take_aside(KeyDecoder& d, const TerminalKey& k) {
    if (k.cursor_report) {
        d.report_seen = true;
        d.report_row = k.row;
        d.report_column = k.column;
        return true;
    }
    if (d.trap_f1 && !k.alt && k.key.ascii == 0 && k.key.scan == SCAN_F1) {
        d.f1_hit = true;
        return true;
    }
    return false;
}

void decode_pending(KeyDecoder& d, bool final) {
    TerminalKey keys[sizeof d.pending];
    size_t decoded = 0;
    const size_t room = d.drop_when_full ? sizeof d.pending : d.room - d.keys.count;
    const size_t used = decode_terminal_keys(d.pending, d.pending_count, final, d.rules, d.state, keys, room, &decoded);
    for (size_t i = 0; i < decoded; ++i)
        if (!take_aside(d, keys[i]) && d.keys.count < d.room) d.keys.push(keys[i]);
    std::memmove(d.pending, d.pending + used, d.pending_count - used);
    d.pending_count -= used;
}

}  // namespace

bool key_decoder_full(const KeyDecoder& d) { return !d.drop_when_full && d.keys.count >= d.room; }

size_t key_decoder_feed(KeyDecoder& d, const uint8_t* bytes, size_t size, int64_t now) {
    size_t taken = 0;
    while (taken < size && !key_decoder_full(d)) {
        if (d.pending_count == sizeof d.pending) {
            decode_pending(d, false);
            if (d.pending_count == sizeof d.pending) decode_pending(d, true);  // no key is this long
            continue;
        }
        if (taken == 0) {
            // what comes after a quiet window starts afresh: a LF then is a
            // key of its own, not the end of an earlier CR
            if (d.pending_count == 0 && now - d.last_bytes_ms >= d.window_ms) d.state = TerminalKeyState{};
            d.last_bytes_ms = now;
        }
        const size_t n = std::min(size - taken, sizeof d.pending - d.pending_count);
        std::memcpy(d.pending + d.pending_count, bytes + taken, n);
        d.pending_count += n;
        taken += n;
    }
    if (taken > 0 && !key_decoder_full(d) && d.pending_count > 0) decode_pending(d, false);
    return taken;
}

void key_decoder_settle(KeyDecoder& d, int64_t now) {
    if (key_decoder_full(d) || d.pending_count == 0) return;
    decode_pending(d, now >= key_decoder_due_ms(d));
}

int64_t key_decoder_due_ms(const KeyDecoder& d) {
    if (d.pending_count == 0) return -1;
    return std::max(d.last_bytes_ms + d.window_ms, d.answer_due_ms);
}

void key_decoder_clear(KeyDecoder& d) {
    d.pending_count = 0;
    d.state = TerminalKeyState{};
    d.keys.clear();
}
