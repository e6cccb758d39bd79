// Keys from the sysop's keyboard and from the caller, the inactivity watch,
// the carrier check and the sysop's Alt-key commands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

struct IdleTimer {
    int32_t idle_start = 0;  // seconds reading (ticks / 18) when the count began
    int32_t idle_now = 0;
};
extern IdleTimer idle_timer;
extern int16_t shell_guard;  // 1 while the DOS shell sequence runs

// Key strings: one byte for an ordinary key, 0 + scan code for a local
// extended key, empty for none.
std::string door_get_key();
std::string door_poll_key();
int door_key_ready();
void door_wait_key();
// The inactivity watch of every key wait: begun when the wait begins, then
// one step after each pass that found no key (the warning, once per wait,
// and the hang-up, which ends the call). warned is the wait's own flag.
void door_idle_begin(bool& warned);
void door_idle_step(bool& warned);
void door_sysop_keys();
// The sysop's keys while output is stuck (the line's stuck handler): only
// Alt-H, Alt-X and Alt-R act, every other key stays queued.
void door_stuck_keys();
// One idle pass of a key wait: gives up the processor until input or the
// next tick (or, while the caller's ESC may still start a sequence, a tick).
void door_idle_wait();
// The carrier half of door_sysop_keys, for waits that take no sysop commands.
void door_check_carrier();
void door_reset_idle();
void door_hang_up();
[[noreturn]] void door_lost_carrier();
void door_flush_input();
void door_beep();
void door_send_raw(std::string_view text);
// A local key as a key string: its byte, or 0 and the scan code.
std::string bios_key_string(BiosKey key);
// BIOS read: the ASCII code, minus the scan code for an extended key, 0 for none.
int read_bios_key();
