// What the pieces of the Linux backend share: the launch settings, the one
// blocking wait, and the hooks between line, console and process.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>

#include "platform/clock.h"

struct PosixSettings {
    std::string line;     // GRINBOX_LINE / --line=: "", "stdio", "fd:N" or a device path
    std::string console;  // GRINBOX_CONSOLE / --console=: "", "tty", "none" or a device path
    std::string telnet;   // GRINBOX_TELNET: "on", "off", "auto" (also "")
    std::string charset;  // GRINBOX_CHARSET, as written: the door reads it
    std::string log;      // GRINBOX_LOG / --log=: "" (grinbox.log), a file, "syslog", "stderr" or "none"
};
extern PosixSettings posix_settings;

// log.cpp: the call's start noted and syslog opened, once, first thing.
void log_call_start();

// Milliseconds until the tick count reaches due_tick (0 once it has).
int ms_to_tick(int32_t due_tick);

// Where the door sleeps (with wait_for_line_room below): blocks in poll() on
// the line, the console and the signal pipe until one of them has something
// or timeout_ms passed (-1: no limit). Input found is taken into the line and
// key buffers.
// A pause (wait_ticks) sleeps to its deadline even with the line gone;
// any other wait then looks again every tick.
void wait_for_events(int timeout_ms, bool pause = false);

// The wait while the line takes no output: blocks in poll() until fd can
// take more, the console has keys, a signal came or timeout_ms passed. The
// console is read and repainted meanwhile; the result is fd's revents.
short wait_for_line_room(int fd, int timeout_ms);

// All of s to fd, across short writes and EINTR; gives up on an error.
void write_all(int fd, const std::string& s);

// The self-pipe the signal handlers write to; -1 before the PlatformSession.
extern int signal_pipe_read;
void drain_signal_pipe();
extern volatile sig_atomic_t hangup_signalled;  // SIGHUP seen
extern volatile sig_atomic_t winch_signalled;   // SIGWINCH seen

// line.cpp: the descriptor to wait on for input (-1: none or gone),
// whether decoded bytes already wait, and taking what the descriptor has.
int line_poll_fd();
bool line_has_buffered_input();
uint64_t line_bytes_read();  // taken by the door so far
void line_take_input(bool hung_up);
// The wait just found the line's descriptor with nothing to read: the next
// few ms of polls by the door need not ask the kernel again.
void line_seen_idle();
// How long a wait may sleep before the line must be looked at again (a
// serial line's DCD, which has no descriptor event); -1 no limit.
int line_timeout_ms();
// Writes the output gathered so far (at every wait).
void line_flush();
// Does fd reach the caller: the line's own terminal (under any name) or
// socket, or, before the line is open, the one the sysop named for it?
bool line_is_callers_session(int fd);
bool line_is_open();
// When the line was first found gone (monotonic ms), -1 while it is up.
int64_t line_lost_since();
void line_note_lost();
// From a fatal signal: only async-signal-safe calls put the terminal modes back.
void line_emergency_restore();
void console_emergency_restore();

// console.cpp
void console_open();  // chooses and starts the console once the line is known
int console_poll_fd();
void console_take_input();
// After the wait's poll: readable tells whether the console has bytes.
void console_after_wait(bool readable);
// log.cpp: the call's start noted and syslog opened, once, first thing.
void log_call_start();

// Milliseconds until a half-received key sequence must be taken as it is; -1 none.
int console_timeout_ms();
bool console_keys_queued();
uint64_t console_keys_read();
void console_refresh();  // repaints the cells and the cursor that changed
void console_close();
bool console_is_open();
// The console terminal (for the sysop's messages before the screen exists): -1 none.
int console_message_fd();
// A notice for the sysop during the call: shown on the status row now, and
// printed on the terminal again once the console is closed.
void console_notice(const std::string& text);
void console_suspend();
void console_resume();
int console_tty_fd();
