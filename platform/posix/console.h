// The sysop's console on Linux: the 80x25 cells painted through ncursesw,
// keys read as bytes from the terminal and decoded, as the record the machine
// holds. One that never opened is the null console of a headless call: it
// shows nothing, and no key is ever pressed on it.
#pragma once
#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/video.h"

struct MachineParts;
struct screen;  // ncurses' SCREEN

// The sysop's terminal sends Alt+key as ESC and the key at once: an ESC
// with nothing after it for this long is the ESC key. Keys the door has not
// taken are dropped past 32, as a full BIOS buffer drops them.
constexpr int CONSOLE_ESC_WAIT_MS = 25;
inline KeyDecoder console_key_decoder() {
    KeyDecoder d;
    d.rules = CONSOLE_KEY_RULES;
    d.window_ms = CONSOLE_ESC_WAIT_MS;
    d.drop_when_full = true;
    d.room = 32;
    return d;
}

struct SysopConsole {
    MachineParts* parts = nullptr;  // the machine it belongs to
    bool decided = false;
    bool open = false;
    bool modes_saved = false;
    termios original{};  // the terminal's modes before curses, for a crash
    int fd = -1;         // before the screen exists: opened for a message, kept for it
    FILE* out = nullptr;
    FILE* in = nullptr;
    screen* curses = nullptr;
    bool utf8 = true;
    bool colour = false;
    bool too_small = false;
    bool short_screen = false;  // 24 rows: the banner row is left out
    bool input_gone = false;
    // what it shows: the door's page and cursor
    const VideoCells* cells = nullptr;
    const HardwareCursor* cursor = nullptr;
    bool shadow_valid = false;
    uint8_t shadow[VIDEO_BYTES];
    HardwareCursor shown{};
    int64_t last_pump = 0;
    KeyDecoder keys = console_key_decoder();
    uint64_t keys_taken = 0;
    // The call's notices: the latest over the status row for a while (drawn
    // over the cells, which stay the door's), all of them again below the
    // screen when it closes.
    std::vector<std::string> notices;
    int64_t notice_until = 0;
};

void console_open(SysopConsole& con);  // chooses and starts the console once the line is known
int console_poll_fd(const SysopConsole& con);
// After the wait's poll: readable tells whether the console has bytes.
void console_after_wait(SysopConsole& con, bool readable);
// Milliseconds until a half-received key sequence must be taken as it is; -1 none.
int console_timeout_ms(const SysopConsole& con);
bool console_keys_queued(const SysopConsole& con);
void console_refresh(SysopConsole& con);  // repaints the cells and the cursor that changed
void console_close(SysopConsole& con);
bool console_is_open(const SysopConsole& con);
// The console terminal (for the sysop's messages before the screen exists): -1 none.
int console_message_fd(SysopConsole& con);
// A notice for the sysop during the call: shown on the status row now, and
// printed on the terminal again once the console is closed.
void console_notice(SysopConsole& con, const std::string& text);
void console_suspend(SysopConsole& con);
void console_resume(SysopConsole& con);
int console_tty_fd(const SysopConsole& con);
// From a fatal signal: only async-signal-safe calls put the terminal modes back.
void console_emergency_restore(const SysopConsole& con);
