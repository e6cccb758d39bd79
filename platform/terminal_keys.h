// Keys as terminals send them, decoded to the forms the PC BIOS gives
// (xterm, VT and Linux console sequences, UTF-8). The sysop's terminal and
// the caller's differ in a few rules; bytes flow one way, nothing else is kept.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

struct TerminalKey {
    BiosKey key;
    bool alt = false;            // ESC and a key at once, where that means Alt
    bool cursor_report = false;  // ESC [ row ; column R: an answer to ESC [ 6 n, never a key
    int row = 0, column = 0;
};

struct TerminalKeyRules {
    bool esc_means_alt = false;  // the sysop's terminal sends Alt+key as ESC and the key
    bool utf8 = true;            // bytes from 80h on are UTF-8, else each is its CP437 glyph
    uint8_t no_glyph = 0;        // a character with no CP437 byte becomes this one (0: dropped)
    bool lf_is_enter = false;    // a LF not after a CR is Enter; CR LF and CR NUL are one Enter
};

// What one read leaves for the next.
struct TerminalKeyState {
    bool after_cr = false;
    // bytes of a terminal's string (OSC, DCS, APC, PM, SOS) still to be
    // swallowed after a read cut it off; 0 when none is open
    int string_left = 0;
};

// A terminal's string is one unit that no key comes from, bounded: past this
// many bytes with no end its bytes are keys again.
constexpr int TERMINAL_STRING_LIMIT = 1024;

// Decodes keys from bytes[0..size) into out (room for max_out keys). A
// sequence cut off at the end is left unread unless final is true (nothing
// more came in time, or no more fits: a lone ESC is then the ESC key, a
// string cut off is swallowed to its end or its bound). Returns the bytes used;
// *count gets the number of keys. Never reads past size; sequences that are
// no key are swallowed.
size_t decode_terminal_keys(const uint8_t* bytes, size_t size, bool final, const TerminalKeyRules& rules,
                            TerminalKeyState& state, TerminalKey* out, size_t max_out, size_t* count);

// The sysop's terminal: Alt from ESC, UTF-8 with unknown characters dropped.
constexpr TerminalKeyRules CONSOLE_KEY_RULES{true, true, 0, false};
