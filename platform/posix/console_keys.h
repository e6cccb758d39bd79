// The sysop's terminal keys as the PC BIOS gives them, decoded from the bytes
// the terminal sends (xterm, VT and Linux console forms).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

struct ConsoleKey {
    BiosKey key;
    bool alt = false;
};

// Decodes keys from bytes[0..size) into out (room for max_out keys). A
// sequence cut off at the end is left unread unless final is true (nothing
// more came in time: a lone ESC is then the ESC key). Returns the bytes used;
// *count gets the number of keys. Never reads past size; unknown sequences
// are swallowed.
size_t decode_console_keys(const uint8_t* bytes, size_t size, bool final, ConsoleKey* out,
                           size_t max_out, size_t* count);
