// The sysop's local keyboard in the form the PC BIOS gives it.
#pragma once
#include <cstdint>

#include "platform/machine.h"

struct BiosKey {
    uint8_t ascii = 0;  // 0 for an extended key
    uint8_t scan = 0;   // PC scan code (59 F1, 72 Up, 19 Alt+R, ...)
};

// PC scan codes the door reads (Alt+letter gives ascii 0 and these codes)
constexpr uint8_t SCAN_F1 = 59;
constexpr uint8_t SCAN_ALT_R = 19;
constexpr uint8_t SCAN_ALT_H = 35;
constexpr uint8_t SCAN_ALT_J = 36;
constexpr uint8_t SCAN_ALT_X = 45;
constexpr uint8_t SCAN_ALT_C = 46;
constexpr uint8_t SCAN_ALT_MINUS = 130;
constexpr uint8_t SCAN_ALT_EQUALS = 131;

// Service 01h: a key waits (nothing taken).
bool key_waiting(SysopConsole& console);
// Service 00h: takes the next key; call only when key_waiting().
BiosKey read_key(SysopConsole& console);
// Service 02h: the Alt shift state; true while the next pending key is an Alt combination.
bool alt_key_held(SysopConsole& console);

// Takes the first pending Alt combination with this scan code, leaving every
// other key queued in order (for a door that cannot take ordinary keys now).
bool take_alt_key(SysopConsole& console, uint8_t scan);

// The F1 trap: while on, a press of F1 is kept aside (not queued as a key)
// and reported once by keyboard_f1_trapped().
void keyboard_trap_f1(SysopConsole& console, bool on);
bool keyboard_f1_trapped(SysopConsole& console);
