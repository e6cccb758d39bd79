// The terminal key decoder over any bytes, with the sysop's rules or the
// caller's: it never reads past its input, never stores more keys than it has
// room for, always gets through the input when nothing more is coming, and
// gives the same keys whether the bytes arrive at once or in pieces (a
// cut-off sequence waits for the rest).
// Input: one byte for the piece size and the room for keys, one for the
// rules, then the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
    return 0;
}
