// How many argument bytes follow each AVATAR command byte (the byte after
// ^V): the emulator collects them, the caller's line passes them untouched.
// One table for both, so a UTF-8 caller never gets argument bytes as glyphs.
#pragma once
#include <cstdint>

// ^V^Y's one byte is its pattern's length, which announces the rest.
constexpr int16_t avatar_argument_bytes(uint8_t command) {
    switch (command) {
    case 0x01: return 1;
    case 0x08: return 2;
    case 0x0A:
    case 0x0B: return 5;
    case 0x0C: return 3;
    case 0x0D: return 4;
    case 0x19: return 1;
    default: return 0;
    }
}

// ^Y outside a ^V command: the character, then the count.
constexpr int16_t AVATAR_REPEAT_ARGUMENTS = 2;
