// Decoded keys waiting to be taken, oldest first, in a bounded ring: the
// sysop's console and the caller's line each keep one.
#pragma once
#include <cstddef>

#include "platform/terminal_keys.h"

template <size_t ROOM>
struct KeyQueue {
    TerminalKey keys[ROOM];
    size_t head = 0, count = 0;

    static constexpr size_t room() { return ROOM; }
    bool empty() const { return count == 0; }
    bool full() const { return count == ROOM; }
    // The i-th key from the oldest.
    const TerminalKey& at(size_t i) const { return keys[(head + i) % ROOM]; }
    // False when full: the key is dropped, as a full BIOS buffer drops it.
    bool push(const TerminalKey& k) {
        if (full()) return false;
        keys[(head + count) % ROOM] = k;
        ++count;
        return true;
    }
    // The oldest key, taken; only when not empty.
    TerminalKey pop() {
        TerminalKey k = keys[head];
        head = (head + 1) % ROOM;
        --count;
        return k;
    }
    // The i-th key taken out, the others kept in order.
    void erase(size_t i) {
        for (size_t j = i; j + 1 < count; ++j) keys[(head + j) % ROOM] = keys[(head + j + 1) % ROOM];
        --count;
    }
    void clear() { head = count = 0; }
};
