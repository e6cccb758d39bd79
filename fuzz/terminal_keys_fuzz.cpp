// The terminal key decoder over any bytes, with the sysop's rules or the
// caller's: it never reads past its input, never stores more keys than it has
// room for, always gets through the input when nothing more is coming, and
// gives the same keys whether the bytes arrive at once or in pieces (a
// cut-off sequence waits for the rest). The decoder record that the line and
// the console feed does the same: its keys do not depend on the pieces it is
// fed nor on when its full queue is emptied, and it never holds more than
// its room.
// Input: one byte for the piece size and the room for keys, one for the
// rules, then the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/terminal_keys.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "terminal keys: %s\n", what);
    abort();
}

// Every key of bytes, decoded room keys at a time, with nothing to follow.
std::vector<TerminalKey> at_once(const uint8_t* bytes, size_t size, size_t room, const TerminalKeyRules& rules,
                                 TerminalKeyState& state) {
    std::vector<TerminalKey> keys;
    std::vector<TerminalKey> out(room);
    size_t pos = 0;
    for (size_t rounds = 0; pos < size; ++rounds) {
        if (rounds > size) broken("no progress with the whole input in hand");
        size_t count = 0;
        size_t used = decode_terminal_keys(bytes + pos, size - pos, true, rules, state, out.data(), room, &count);
        if (used > size - pos) broken("read past its input");
        if (count > room) broken("more keys than room");
        if (used == 0 && count < room) broken("stopped with room left and bytes unread");
        keys.insert(keys.end(), out.begin(), out.begin() + long(count));
        pos += used;
    }
    return keys;
}

bool same(const std::vector<TerminalKey>& a, const std::vector<TerminalKey>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key.ascii != b[i].key.ascii || a[i].key.scan != b[i].key.scan || a[i].alt != b[i].alt ||
            a[i].cursor_report != b[i].cursor_report || a[i].row != b[i].row || a[i].column != b[i].column)
            return false;
    return true;
}

// Every key the decoder gives for bytes fed piece bytes at a time, its
// queue emptied only when it takes no more (or at the end), then settled.
std::vector<TerminalKey> fed(const uint8_t* bytes, size_t size, size_t piece, const TerminalKeyRules& rules) {
    KeyDecoder d;
    d.rules = rules;
    d.window_ms = 50;  // all of it within one window: a CR and its LF stay one Enter
    std::vector<TerminalKey> keys;
    auto take = [&] {
        if (d.keys.count > d.room) broken("the decoder queued past its room");
        while (!d.keys.empty()) keys.push_back(d.keys.pop());
    };
    for (size_t pos = 0; pos < size;) {
        const size_t n = pos + piece <= size ? piece : size - pos;
        const size_t taken = key_decoder_feed(d, bytes + pos, n, 0);
        if (taken > n) broken("the decoder took more than it was given");
        if (taken < n && !key_decoder_full(d)) broken("the decoder left bytes with room for keys");
        if (taken < n) take();
        pos += taken;
    }
    for (size_t rounds = 0; d.pending_count > 0; ++rounds) {
        if (rounds > sizeof d.pending) broken("the decoder never settled");
        take();
        key_decoder_settle(d, key_decoder_due_ms(d));
    }
    take();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t piece = 1 + (data[0] & 15);
    const size_t room = 1 + (data[0] >> 4);
    const TerminalKeyRules rules{(data[1] & 1) != 0, (data[1] & 2) != 0, uint8_t(data[1] & 4 ? '?' : 0),
                                 (data[1] & 8) != 0};
    const uint8_t* bytes = data + 2;
    size -= 2;

    TerminalKeyState whole_state, room_state;
    std::vector<TerminalKey> whole = at_once(bytes, size, 4096, rules, whole_state);
    if (!same(at_once(bytes, size, room, rules, room_state), whole)) broken("the keys depend on the room for them");

    // the same bytes a piece at a time, what a piece leaves unread kept for the next
    std::vector<TerminalKey> streamed;
    std::vector<uint8_t> pending;
    std::vector<TerminalKey> out(4096);
    TerminalKeyState state;
    for (size_t pos = 0; pos < size; pos += piece) {
        size_t n = pos + piece <= size ? piece : size - pos;
        pending.insert(pending.end(), bytes + pos, bytes + pos + n);
        size_t count = 0;
        size_t used =
            decode_terminal_keys(pending.data(), pending.size(), false, rules, state, out.data(), out.size(), &count);
        if (used > pending.size()) broken("read past its input");
        streamed.insert(streamed.end(), out.begin(), out.begin() + long(count));
        pending.erase(pending.begin(), pending.begin() + long(used));
    }
    std::vector<TerminalKey> rest = at_once(pending.data(), pending.size(), 4096, rules, state);
    streamed.insert(streamed.end(), rest.begin(), rest.end());
    if (!same(streamed, whole)) broken("the keys depend on how the bytes were cut");

    if (!same(fed(bytes, size, piece, rules), fed(bytes, size, size, rules)))
        broken("the decoder's keys depend on the pieces it was fed");
    return 0;
}
