// The process around the door: launch options, signals, the one blocking
// wait, the sysop's shell, and what is put back at the end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/call_end.h"
#include "platform/clock.h"
#include "platform/posix/posix.h"
#include "platform/serial.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "platform/sysop_log.h"
#include "platform/video.h"
#include "platform/write_all.h"

int signal_pipe_read = -1;
volatile sig_atomic_t hangup_signalled = 0;
volatile sig_atomic_t winch_signalled = 0;

namespace {

int signal_pipe_write = -1;
volatile sig_atomic_t term_signalled = 0;  // the number of the signal that asked the call to end
// The session's machine: a fatal signal puts its terminals back.
MachineParts* volatile open_machine = nullptr;

void on_signal(int sig) {
    int saved = errno;
    if (sig == SIGHUP)
        hangup_signalled = 1;
    else if (sig == SIGWINCH)
        winch_signalled = 1;
    else if (!term_signalled)
        term_signalled = sig;
    if (signal_pipe_write >= 0) {
        char c = 1;
        ssize_t ignored = write(signal_pipe_write, &c, 1);
        (void)ignored;
    }
    errno = saved;
}

// The door's own faults, as the call record names them: the call's record
// is written, the terminals are put back, and the signal ends the door.
constexpr struct {
    int sig;
    const char* kind;
} FAULT_SIGNALS[] = {{SIGSEGV, "sigsegv"}, {SIGBUS, "sigbus"}, {SIGFPE, "sigfpe"},  {SIGILL, "sigill"},
                     {SIGABRT, "sigabrt"}, {SIGSYS, "sigsys"}, {SIGTRAP, "sigtrap"}};

// A stack of its own for the fault handler: a stack overflow is a fault too.
alignas(16) char fault_stack[64 * 1024];

void on_fatal_signal(int sig) {
    if (MachineParts* m = open_machine) {
        for (const auto& fault : FAULT_SIGNALS)
            if (fault.sig == sig) log_fault_record(*m, sig, fault.kind);
        line_emergency_restore(m->line);
        console_emergency_restore(m->console);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// The signals the door takes itself: SIGHUP (the caller gone), SIGWINCH (the
// console resized), and every one that is no fault of the door's own, which
// ends the call as SIGTERM does (the counts saved, the line and the console
// put back, exit 0): a BBS, a sysop or a caller's Ctrl-C or Ctrl-\ on a
// still-cooked pty may send them.
constexpr int TAKEN_SIGNALS[] = {SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGSTKFLT, SIGHUP,  SIGWINCH};

template <typename Each>
void each_taken_signal(Each each) {
    for (int sig : TAKEN_SIGNALS) each(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

}  // namespace

bool platform_set_option(LaunchOptions& options, std::string_view name, std::string_view value) {
    std::optional<std::string>* option = name == "line"      ? &options.line
                                         : name == "console" ? &options.console
                                         : name == "log"     ? &options.log
                                                             : nullptr;
    if (option) *option = std::string(value);
    return option != nullptr;
}

std::string platform_log_setting(const LaunchOptions& options) {
    return options.log ? *options.log : env_or("GRINBOX_LOG", "");
}

MachineParts::MachineParts() : clock(clock_now_based()) {
    line.parts = this;
    console.parts = this;
}

MachineParts& parts_of(Machine& machine) { return *machine.line.parts; }

PlatformSession::PlatformSession(const LaunchOptions& options) {
    PosixSettings settings;
    settings.line = parse_named_line(options.line ? *options.line : env_or("GRINBOX_LINE", ""));
    settings.console = options.console ? *options.console : env_or("GRINBOX_CONSOLE", "");
    settings.telnet = env_or("GRINBOX_TELNET", "auto");
    settings.charset = env_or("GRINBOX_CHARSET", "");
    settings.log = platform_log_setting(options);
    parts = std::make_unique<MachineParts>();  // the clock starts now
    parts->settings = std::move(settings);
    open_machine = parts.get();
    log_call_start(*parts);
    int fds[2];
    if (signal_pipe_read < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        signal_pipe_read = fds[0];
        signal_pipe_write = fds[1];
    }
    platform_take_signals();
    signal(SIGPIPE, SIG_IGN);
    // a file-size limit fails the counter file's write instead of ending the door in the middle of it
    signal(SIGXFSZ, SIG_IGN);
    stack_t alternate{};
    alternate.ss_sp = fault_stack;
    alternate.ss_size = sizeof fault_stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (const auto& fault : FAULT_SIGNALS) sigaction(fault.sig, &fatal, nullptr);
}

Machine PlatformSession::machine() { return Machine{parts->line, parts->console, parts->clock, parts->record}; }

void platform_take_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigset_t taken;
    sigemptyset(&taken);
    each_taken_signal([&](int sig) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&taken, sig);
    });
    // a BBS that starts the door with them blocked would never be heard
    sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

void platform_release_signals() {
    each_taken_signal([](int sig) { signal(sig, SIG_DFL); });
    if (term_signalled) raise(term_signalled);
}

int end_request_signal() { return term_signalled; }

PlatformSession::~PlatformSession() {
    serial_close(parts->line);
    console_close(parts->console);
    open_machine = nullptr;
    log_call_end(*parts);
}

bool end_requested(Machine& machine) { return machine_end_requested(parts_of(machine)); }

bool hangup_seen(MachineParts& m) {
    if (!hangup_signalled) return false;
    call_ended_by_signal(m.record, SIGHUP);
    return true;
}

bool machine_end_requested(MachineParts& m) {
    if (term_signalled) {
        call_ended_by_signal(m.record, term_signalled);
        return true;
    }
    if (!hangup_seen(m)) return false;
    // with no line, a hang-up of the terminal is the sysop leaving
    if (!line_is_open(m.line)) return true;
    // with a line, the door's lost-line handler acts on it at its next look
    line_note_lost(m.line);
    return false;
}

void drain_signal_pipe(MachineParts& m) {
    ++m.signal_pipe_drains;
    char buf[64];
    while (signal_pipe_read >= 0 && read(signal_pipe_read, buf, sizeof buf) > 0) {}
}

// The sooner of two timeouts, -1 being none.
static int sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

void wait_for_events(MachineParts& m, int timeout_ms) {
    const uint64_t drained = m.signal_pipe_drains;
    line_flush(m.line);
    console_refresh(m.console);
    log_prepare_fault_record(m);  // the output gone first
    // a write that waited for the caller took a signal's wake-up with it: the door looks at once
    if (m.signal_pipe_drains != drained) timeout_ms = 0;
    // The backend's own moments: a console key sequence to finish, a serial
    // line's DCD to look at.
    const int console_wait = console_timeout_ms(m.console);
    timeout_ms = sooner(sooner(timeout_ms, console_wait), line_timeout_ms(m.line));
    pollfd fds[3];
    int n = 0, line_at = -1, console_at = -1;
    if (signal_pipe_read >= 0) fds[n++] = {signal_pipe_read, POLLIN, 0};
    if (int fd = line_poll_fd(m.line); fd >= 0) {
        line_at = n;
        fds[n++] = {fd, POLLIN, 0};
    }
    if (int fd = console_poll_fd(m.console); fd >= 0) {
        console_at = n;
        fds[n++] = {fd, POLLIN, 0};
    }
    int r = poll(fds, nfds_t(n), timeout_ms);
    if (r < 0) return;  // a signal: its flag is set, the caller looks
    if (n > 0 && signal_pipe_read >= 0 && (fds[0].revents & POLLIN)) drain_signal_pipe(m);
    if (line_at >= 0 && fds[line_at].revents)
        line_take_input(m.line, (fds[line_at].revents & (POLLHUP | POLLERR)) != 0);
    else if (line_at >= 0)
        line_seen_idle(m.line);
    if (console_at >= 0 || console_wait >= 0)
        console_after_wait(m.console, console_at >= 0 && fds[console_at].revents != 0);
}

short wait_for_line_room(MachineParts& m, int fd, int timeout_ms) {
    console_refresh(m.console);  // the sysop still sees the door while the caller lags
    int console_wait = console_timeout_ms(m.console);
    if (console_wait >= 0 && console_wait < timeout_ms) timeout_ms = console_wait;
    pollfd fds[3] = {{fd, POLLOUT, 0}, {signal_pipe_read, POLLIN, 0}, {console_poll_fd(m.console), POLLIN, 0}};
    int r = poll(fds, 3, timeout_ms);  // a negative descriptor is skipped
    if (r < 0) return 0;
    if (fds[1].revents & POLLIN) drain_signal_pipe(m);
    if (fds[2].fd >= 0 || console_wait >= 0) console_after_wait(m.console, fds[2].fd >= 0 && fds[2].revents != 0);
    console_refresh(m.console);
    return fds[0].revents;
}

namespace {

void exec_shell(const CallerLine& line) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
    // the caller's line stays with the door, not with the sysop's shell
    if (int fd = line_poll_fd(line); fd > 2) close(fd);
    const char* shell = std::getenv("SHELL");
    if (!shell || !*shell) shell = "/bin/sh";
    execl(shell, shell, static_cast<char*>(nullptr));
    execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    _exit(127);
}

// Waits for the shell; asked to end meanwhile, the shell is told as a
// terminal would tell it.
void wait_for_shell(MachineParts& m, pid_t pid) {
    int status = 0;
    bool hung_up = false;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        if (machine_end_requested(m) && !hung_up) {
            kill(pid, SIGHUP);
            hung_up = true;
        }
    }
}

bool copy_some(int from, int to) {
    char buf[4096];
    ssize_t n = read(from, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    write_all(to, std::string_view(buf, size_t(n)));
    return true;
}

// A console named by path is not the door's controlling terminal, and the
// session of whoever sat at it may own it: a shell on it would have no job
// control, and Ctrl-C would reach that session's program. So the shell gets
// a terminal of its own, a pty in the console's modes and size, and the
// door relays it to the console (raw meanwhile), as screen and tmux do.
void shell_on_own_pty(MachineParts& m, int tty) {
    termios saved{};
    const bool have_modes = tcgetattr(tty, &saved) == 0;
    winsize size{};
    const bool have_size = ioctl(tty, TIOCGWINSZ, &size) == 0;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, have_modes ? &saved : nullptr, have_size ? &size : nullptr);
    if (pid == 0) exec_shell(m.line);
    if (pid < 0) return;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (have_modes) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(tty, TCSANOW, &raw);
    }
    // the shell's end, without a SIGCHLD handler (-1 on an old kernel: the
    // pty's hang-up ends the relay instead)
    int exited = int(syscall(SYS_pidfd_open, pid, 0));
    bool hung_up = false;
    for (bool relaying = true; relaying;) {
        pollfd fds[4] = {{tty, POLLIN, 0}, {master, POLLIN, 0}, {signal_pipe_read, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(fds, 4, -1) < 0 && errno != EINTR) break;
        if (fds[2].revents & POLLIN) drain_signal_pipe(m);
        if (winch_signalled && have_size && ioctl(tty, TIOCGWINSZ, &size) == 0) {
            winch_signalled = 0;
            ioctl(master, TIOCSWINSZ, &size);
        }
        if (machine_end_requested(m) && !hung_up) {
            kill(pid, SIGHUP);
            hung_up = true;
        }
        if ((fds[0].revents & POLLIN) && !copy_some(tty, master)) relaying = false;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) relaying = copy_some(master, tty) && relaying;
        if (fds[3].revents & POLLIN) {
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
            while (copy_some(master, tty) && (poll(fds + 1, 1, 0) > 0)) {}
            relaying = false;
        }
    }
    if (exited >= 0) close(exited);
    close(master);  // a shell still there hangs up with its pty
    wait_for_shell(m, pid);
    if (have_modes) tcsetattr(tty, TCSANOW, &saved);
}

}  // namespace

void run_shell(Machine& machine) {
    MachineParts& m = parts_of(machine);
    if (!console_is_open(m.console)) return;
    line_flush(m.line);
    int tty = console_tty_fd(m.console);
    console_suspend(m.console);
    if (tcgetsid(tty) < 0) {  // not the door's own terminal
        shell_on_own_pty(m, tty);
        console_resume(m.console);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (tty != 0) dup2(tty, 0);
        if (tty != 1) dup2(tty, 1);
        if (tty != 2) dup2(tty, 2);
        if (tty > 2) close(tty);
        exec_shell(m.line);
    }
    if (pid > 0) wait_for_shell(m, pid);
    console_resume(m.console);
}
