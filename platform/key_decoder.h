// A terminal's bytes decoded into keys as they come, in pieces of any size:
// what is not yet a whole key waits for the rest within a window, and the
// keys wait in a queue. The sysop's console and the caller's line each hold
// one, with their own rules and window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/key_queue.h"
#include "platform/terminal_keys.h"

struct KeyDecoder {
    TerminalKeyRules rules;
    int window_ms = 0;  // how long the rest of a sequence (or the LF of a CR LF) may take
    // With its queue full, a keyboard drops the key as a full BIOS buffer
    // does; a line takes no more bytes until keys are taken, and keeps them.
    bool drop_when_full = false;
    size_t room = 256;         // keys queued at most (up to the queue's own room)
    uint8_t pending[64] = {};  // bytes taken, not yet a whole key
    size_t pending_count = 0;
    int64_t last_bytes_ms = 0;  // when the latest bytes came (monotonic_ms)
    // while the door waits for the answer to its own question (until this
    // moment; -1 when it asks nothing), a sequence begun is that answer
    // coming in, never decided alone
    int64_t answer_due_ms = -1;
    TerminalKeyState state;
    KeyQueue<256> keys;  // keys decoded, not yet taken
    // Kept aside, never queued: the latest cursor-position report, and F1
    // while it is trapped.
    bool report_seen = false;
    int report_row = 0, report_column = 0;
    bool trap_f1 = false;
    bool f1_hit = false;
};

// Takes bytes[0..size) as far as the queue leaves room (all of them when it
// drops keys), decoding every whole key at once; what may still become one
// key with what follows waits. Returns the bytes taken.
size_t key_decoder_feed(KeyDecoder& d, const uint8_t* bytes, size_t size, int64_t now);
// A look that found no new bytes: what waits is decided alone once its
// window has passed (and the door waits for no answer).
void key_decoder_settle(KeyDecoder& d, int64_t now);
// When settle decides the bytes that wait; -1 when none wait.
int64_t key_decoder_due_ms(const KeyDecoder& d);
// True while the queue takes no more keys (and so no more bytes).
bool key_decoder_full(const KeyDecoder& d);
// Everything taken and not yet a key, and every key queued, dropped.
void key_decoder_clear(KeyDecoder& d);
