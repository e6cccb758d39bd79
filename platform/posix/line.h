// The caller's line on Linux: a tty or pty device, stdio, or a socket with
// telnet, as the record the machine holds.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/posix/telnet_codec.h"

struct MachineParts;

enum class LineKind { NONE, DEVICE, STDIO, SOCKET, STREAM };

// The line as the sysop's setting names it (GRINBOX_LINE, --line=), parsed
// once: the open, the check for the caller's session and the record's name
// all take this one reading, so they cannot disagree on a kind.
enum class NamedKind { NONE, STDIO, FD, TCP, DEVICE };
struct NamedLine {
    NamedKind kind = NamedKind::NONE;
    std::string setting;  // as written
    std::string value;    // FD: the number; TCP: HOST:PORT; DEVICE: the path
};
NamedLine parse_named_line(const std::string& setting);

// What one open of the line holds; a close leaves a fresh one (the
// DOOR32.SYS hint aside).
struct OpenLine {
    LineKind kind = LineKind::NONE;
    int in_fd = -1;
    int out_fd = -1;
    bool owns_fd = false;
    bool telnet = false;
    bool connected = false;  // the door connected to the BBS (tcp:HOST:PORT)
    bool tcp = false;        // a TCP socket: acknowledged at once, sent without delay
    int saved_nodelay = 0;   // the socket's TCP_NODELAY as the door found it
    bool lost = false;
    int64_t lost_at = -1;
    bool has_modem_lines = false;
    bool watch_dcd = false;
    int saved_modem = 0;
    bool termios_saved = false;
    termios saved_termios{};
    int saved_in_flags = -1;
    int saved_out_flags = -1;
    std::string in;  // received and decoded, not yet read
    size_t in_pos = 0;
    std::string out;         // waiting to be written
    size_t out_pos = 0;      // written so far
    bool abandoned = false;  // the door ended while output was stuck: none of it is waited for again
    TelnetCodec codec;
    int32_t seconds_left = 2 * 60 * 60;
    int64_t seconds_told_at = -1;  // monotonic ms when the door told seconds_left; -1 never
};

struct CallerLine {
    MachineParts* parts = nullptr;  // the machine it belongs to
    OpenLine open;
    // What a DOOR32.SYS said about the line, for choosing it.
    int door32_type = -1;
    long door32_handle = -1;
    std::string door32_bbs;
    uint64_t bytes_taken = 0;  // by the door so far
    int32_t (*stuck_handler)(void* context) = nullptr;
    void* stuck_context = nullptr;
    bool in_stuck_handler = false;
    int64_t idle_seen_at = -1000;  // when a wait last found nothing to read
};

// The descriptor to wait on for input (-1: none or gone), and whether
// decoded bytes already wait.
int line_poll_fd(const CallerLine& line);
bool line_has_buffered_input(const CallerLine& line);
// The line's one read: what the descriptor holds now, decoded into the
// line's buffer. The wait reads when poll() finds the line readable (or hung
// up); the key poll when the buffer is empty and no wait has just found the
// line idle, so keys typed while a page goes out are seen before the next wait.
void line_take_input(CallerLine& line, bool hung_up);
// The wait just found the line's descriptor with nothing to read: the next
// few ms of polls by the door need not ask the kernel again.
void line_seen_idle(CallerLine& line);
// How long a wait may sleep before the line must be looked at again (a
// serial line's DCD, which has no descriptor event); -1 no limit.
int line_timeout_ms(const CallerLine& line);
// Writes the output gathered so far (at every wait).
void line_flush(CallerLine& line);
// Does fd reach the caller: the line's own terminal (under any name) or
// socket, or, before the line is open, the one the sysop named for it?
bool line_is_callers_session(const CallerLine& line, int fd);
// The same for the line the sysop named, as if not open yet (no session needed).
bool named_line_is_session(const NamedLine& named, int fd);
bool line_is_open(const CallerLine& line);
void line_note_lost(CallerLine& line);
// From a fatal signal: only async-signal-safe calls put the terminal modes back.
void line_emergency_restore(const CallerLine& line);
