// What the pieces of the Linux backend share: the launch settings, the
// machine's objects (the clock, the line, the console), the one blocking
// wait, and the hooks between line, console and process.
#pragma once
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/posix/console.h"
#include "platform/posix/line.h"
#include "platform/sysop_log.h"

// The launch settings of one machine: read once, as the session starts
// (the sysop's tools, which run no call, take the options alone).
struct PosixSettings {
    NamedLine line;       // GRINBOX_LINE / --line=: none, stdio, fd:N, tcp:HOST:PORT or a device path
    std::string console;  // GRINBOX_CONSOLE / --console=: "", "tty", "none" or a device path
    std::string telnet;   // GRINBOX_TELNET: "on", "off", "auto" (also "")
    std::string charset;  // GRINBOX_CHARSET, as written: the door reads it
    std::string log;      // GRINBOX_LOG / --log=: "" (grinbox.log), a file, "syslog", "stderr" or "none"
};

// The tick count's base: the time of day and the monotonic clock read
// together when the machine is made, never changed after.
struct MachineClock {
    double midnight_seconds = 0;  // seconds since local midnight at the base
    timespec mono{};
};
MachineClock clock_now_based();

// The call record as a fault signal's handler writes it (log.cpp): the line
// made ready as the call goes, so that the handler only fills in the time,
// the duration and the ending, and writes it to a descriptor already open.
// Two slots: the handler reads the one last finished, never one being made.
struct FaultRecord {
    static constexpr size_t SIZE = 8192;  // a record's line is at most about 4100 bytes
    struct Slot {
        char text[SIZE];  // the line after its time stamp, up to "ended=", the duration's digits left out
        size_t length = 0, duration_at = 0;
        int64_t start = 0;
        long offset = 0;  // the local time's offset from UTC as it was made
    };
    Slot slots[2];
    volatile sig_atomic_t ready = -1;  // the slot to write; -1: none (no record yet, or written)
    char out[SIZE + 256];              // the handler's line
    int fd = -1;                       // where it goes: the log file, standard error, or nowhere
    int file_fd = -1;                  // the log file, held open for the call
    char path[4096] = "";              // its path; "" when too long to keep
    uint64_t size_limit = ~uint64_t(0);
    int64_t made_at = 0;  // when the ready slot was made
    std::string made;     // the record's text it was made from
};

// The machine of one session: its objects, and what the waits keep between
// them.
struct MachineParts {
    PosixSettings settings;
    MachineClock clock;
    CallerLine line;
    SysopConsole console;
    CallRecord record;
    uint64_t signal_pipe_drains = 0;
    // keys and bytes taken by the door at the last time-slice release
    uint64_t taken_at_yield = ~uint64_t(0);
    bool log_failure_told = false;  // a log that cannot be written is told once
    FaultRecord fault;

    MachineParts();
    MachineParts(const MachineParts&) = delete;
    MachineParts& operator=(const MachineParts&) = delete;
};
MachineParts& parts_of(Machine& machine);

// The sysop's messages from the backend's own parts (sysop_messages.h).
void parts_notice(MachineParts& m, std::string_view text);
void parts_error_message(MachineParts& m, std::string_view text, std::string_view reason = {});

// The system asked the call to end (end_requested, on the machine's parts).
bool machine_end_requested(MachineParts& m);
// True once SIGHUP came: the BBS's word that the caller is gone (with no
// line, that the sysop's terminal is). The call's ending is named for it
// as soon as the door sees it, here alone: a SIGTERM that follows it, as
// BBSes send, renames nothing.
bool hangup_seen(MachineParts& m);

// log.cpp: the call's start noted and syslog opened, once, first thing; the
// log held open for a fault's record.
void log_call_start(MachineParts& m);
// The fault's record made ready from the call record as it stands now (at
// every wait of the door: a page drawn, a save, an ending named all come
// before one); the log's path looked at again at most once a second, so the
// record follows logrotate.
void log_prepare_fault_record(MachineParts& m);
// From the fault signal's handler, with async-signal-safe calls alone: the
// ready record, ended=kind and exit= as a shell shows a death by sig (128 +
// its number), once.
void log_fault_record(MachineParts& m, int sig, const char* kind);
// At the session's end: no fault's record any more, and the log let go.
void log_call_end(MachineParts& m);

// Milliseconds until the tick count reaches due_tick (0 once it has).
int ms_to_tick(const MachineClock& clock, int32_t due_tick);

// Where the door sleeps (with wait_for_line_room below): blocks in poll() on
// the line, the console and the signal pipe until one of them has something
// or timeout_ms passed (-1: no limit). Input found is taken into the line and
// key buffers.
void wait_for_events(MachineParts& m, int timeout_ms);

// The wait while the line takes no output: blocks in poll() until fd can
// take more, the console has keys, a signal came or timeout_ms passed. The
// console is read and repainted meanwhile; the result is fd's revents.
short wait_for_line_room(MachineParts& m, int fd, int timeout_ms);

// The self-pipe the signal handlers write to; -1 before the first session.
extern int signal_pipe_read;
void drain_signal_pipe(MachineParts& m);
extern volatile sig_atomic_t hangup_signalled;  // SIGHUP seen
extern volatile sig_atomic_t winch_signalled;   // SIGWINCH seen
