// What the pieces of the Linux backend share: the launch settings, the one
// blocking wait, and the hooks between line, console and process.
#pragma once
#include <cstdint>
#include <string>

struct PosixSettings {
    std::string line;     // GRINBOX_LINE / --line=: "", "stdio", "fd:N" or a device path
    std::string console;  // GRINBOX_CONSOLE / --console=: "", "tty", "none" or a device path
    std::string telnet;   // GRINBOX_TELNET: "on", "off", "auto" (also "")
    std::string charset;  // GRINBOX_CHARSET: "utf8" or "" for CP437
};
extern PosixSettings posix_settings;

// Monotonic milliseconds (for deadlines and rate limits).
int64_t monotonic_ms();
// Milliseconds until the tick count next changes (at least 1).
int ms_to_next_tick();

// The one place the door sleeps: blocks in poll() on the line, the console
// and the signal pipe until one of them has something or timeout_ms passed
// (-1: no limit). Input found is taken into the line and key buffers.
void wait_for_events(int timeout_ms);

// The self-pipe the signal handlers write to; -1 before platform_start.
extern int signal_pipe_read;
void drain_signal_pipe();
extern volatile int hangup_signalled;  // SIGHUP seen
extern volatile int winch_signalled;   // SIGWINCH seen

// line.cpp: the descriptor to wait on for input (-1: none or gone),
// whether decoded bytes already wait, and taking what the descriptor has.
int line_poll_fd();
bool line_has_buffered_input();
uint64_t line_bytes_read();  // taken by the door so far
void line_take_input(bool hung_up);
// Writes the output gathered so far (at every wait).
void line_flush();
// Is the line a stdio line on this terminal (the caller's session)?
bool line_is_terminal_session(int fd);
bool line_is_open();
bool line_is_stdio();
void line_restore_on_exit();

// console.cpp
void console_open();  // chooses and starts the console once the line is known
int console_poll_fd();
void console_take_input();
// Milliseconds until a half-received key sequence must be taken as it is; -1 none.
int console_timeout_ms();
bool console_keys_queued();
uint64_t console_keys_read();
void console_refresh(bool force);  // repaints what changed
void console_close();
bool console_is_open();
// The console terminal (for the sysop's messages before the screen exists): -1 none.
int console_message_fd();
void console_suspend();
void console_resume();
int console_tty_fd();
