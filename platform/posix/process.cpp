// The process around the door: launch options, signals, the one blocking
// wait, the sysop's shell and messages, and what is put back at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/posix/posix.h"
#include "platform/serial.h"
#include "platform/video.h"

PosixSettings posix_settings;
int signal_pipe_read = -1;
volatile sig_atomic_t hangup_signalled = 0;
volatile sig_atomic_t winch_signalled = 0;

namespace {

int signal_pipe_write = -1;
constexpr int64_t LOST_LINE_GRACE_MS = 5000;
volatile sig_atomic_t term_signalled = 0;
bool line_option_given = false;
bool console_option_given = false;
uint64_t signal_pipe_drains = 0;

void on_signal(int sig) {
    int saved = errno;
    if (sig == SIGHUP) hangup_signalled = 1;
    else if (sig == SIGWINCH) winch_signalled = 1;
    else term_signalled = 1;
    if (signal_pipe_write >= 0) {
        char c = 1;
        ssize_t ignored = write(signal_pipe_write, &c, 1);
        (void)ignored;
    }
    errno = saved;
}

void on_fatal_signal(int sig) {
    line_emergency_restore();
    console_emergency_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

// Only printable text reaches a terminal: a path from a drop file could hold anything.
std::string printable(std::string_view text) {
    std::string s;
    for (unsigned char c : text) s.push_back(c < 0x20 || c == 0x7F ? '?' : char(c));
    return s;
}

void write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

bool platform_set_option(std::string_view name, std::string_view value) {
    if (name == "line") {
        posix_settings.line = std::string(value);
        line_option_given = true;
        return true;
    }
    if (name == "console") {
        posix_settings.console = std::string(value);
        console_option_given = true;
        return true;
    }
    return false;
}

PlatformSession::PlatformSession() {
    if (!line_option_given) posix_settings.line = env_or("GRINBOX_LINE", "");
    if (!console_option_given) posix_settings.console = env_or("GRINBOX_CONSOLE", "");
    posix_settings.telnet = env_or("GRINBOX_TELNET", "auto");
    posix_settings.charset = env_or("GRINBOX_CHARSET", "");
    openlog("grinbox", LOG_PID, LOG_USER);
    int fds[2];
    if (signal_pipe_read < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        signal_pipe_read = fds[0];
        signal_pipe_write = fds[1];
    }
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGWINCH}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // a file-size limit fails the counter file's write instead of ending the door in the middle of it
    signal(SIGXFSZ, SIG_IGN);
    // every other signal that would end the door puts the terminals back first
    struct sigaction fatal{};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGUSR1, SIGUSR2,
                    SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT})
        sigaction(sig, &fatal, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &fatal, nullptr);
    tick_count();  // the clock starts now
}

PlatformSession::~PlatformSession() {
    serial_close();
    console_close();
}

bool end_requested() {
    if (term_signalled) return true;
    // with no line, a hang-up of the terminal is the sysop leaving
    if (hangup_signalled && !line_is_open()) return true;
    if (hangup_signalled) line_note_lost();
    // A caller gone where the door waits without a carrier watch (a screen's
    // "any key") would hold the node until the time limit: after the grace
    // the door's own lost-carrier path needs, the call is ended.
    int64_t since = line_lost_since();
    return since >= 0 && monotonic_ms() - since > LOST_LINE_GRACE_MS;
}

void drain_signal_pipe() {
    ++signal_pipe_drains;
    char buf[64];
    while (signal_pipe_read >= 0 && read(signal_pipe_read, buf, sizeof buf) > 0) {
    }
}

// The sooner of two timeouts, -1 being none.
static int sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

void wait_for_events(int timeout_ms, bool pause) {
    const uint64_t drained = signal_pipe_drains;
    line_flush();
    console_refresh();
    // a write that waited for the caller took a signal's wake-up with it: the door looks at once
    if (signal_pipe_drains != drained) timeout_ms = 0;
    // The backend's own moments: a console key sequence to finish, a serial
    // line's DCD to look at. A line found gone is polled no more: until the
    // call ends (the door's carrier check, or end_requested's grace) the door
    // looks again every tick.
    const int console_wait = console_timeout_ms();
    timeout_ms = sooner(sooner(timeout_ms, console_wait), line_timeout_ms());
    if (line_lost_since() >= 0 && !pause) timeout_ms = sooner(timeout_ms, ms_to_tick(tick_count() + 1));
    pollfd fds[3];
    int n = 0, line_at = -1, console_at = -1;
    if (signal_pipe_read >= 0) fds[n++] = {signal_pipe_read, POLLIN, 0};
    if (int fd = line_poll_fd(); fd >= 0) {
        line_at = n;
        fds[n++] = {fd, POLLIN, 0};
    }
    if (int fd = console_poll_fd(); fd >= 0) {
        console_at = n;
        fds[n++] = {fd, POLLIN, 0};
    }
    int r = poll(fds, nfds_t(n), timeout_ms);
    if (r < 0) return;  // a signal: its flag is set, the caller looks
    if (n > 0 && signal_pipe_read >= 0 && (fds[0].revents & POLLIN)) drain_signal_pipe();
    if (line_at >= 0 && fds[line_at].revents)
        line_take_input((fds[line_at].revents & (POLLHUP | POLLERR)) != 0);
    else if (line_at >= 0)
        line_seen_idle();
    if (console_at >= 0 || console_wait >= 0) console_after_wait(console_at >= 0 && fds[console_at].revents != 0);
}

short wait_for_line_room(int fd, int timeout_ms) {
    console_refresh();  // the sysop still sees the door while the caller lags
    int console_wait = console_timeout_ms();
    if (console_wait >= 0 && console_wait < timeout_ms) timeout_ms = console_wait;
    pollfd fds[3] = {{fd, POLLOUT, 0}, {signal_pipe_read, POLLIN, 0}, {console_poll_fd(), POLLIN, 0}};
    int r = poll(fds, 3, timeout_ms);  // a negative descriptor is skipped
    if (r < 0) return 0;
    if (fds[1].revents & POLLIN) drain_signal_pipe();
    if (fds[2].fd >= 0 || console_wait >= 0) console_after_wait(fds[2].fd >= 0 && fds[2].revents != 0);
    console_refresh();
    return fds[0].revents;
}

void run_shell() {
    if (!console_is_open()) return;
    line_flush();
    int tty = console_tty_fd();
    console_suspend();
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
        if (tty != 0) dup2(tty, 0);
        if (tty != 1) dup2(tty, 1);
        if (tty != 2) dup2(tty, 2);
        if (tty > 2) close(tty);
        // the caller's line stays with the door, not with the sysop's shell
        if (int fd = line_poll_fd(); fd > 2) close(fd);
        const char* shell = std::getenv("SHELL");
        if (!shell || !*shell) shell = "/bin/sh";
        execl(shell, shell, static_cast<char*>(nullptr));
        execl("/bin/sh", "sh", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        bool hung_up = false;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            // asked to end: the shell is told as a terminal would tell it
            if (end_requested() && !hung_up) {
                kill(pid, SIGHUP);
                hung_up = true;
            }
        }
    }
    console_resume();
}

// Never onto the caller's screen: when stderr may be it, only the system log
// sees a message. Before the line is open, a sysop who named stdio as the
// line says stderr's terminal may be the caller's.
// Never onto the caller's screen: then only the system log sees it. On a
// remote call (a line open or named) a terminal on stderr may be the
// caller's: the line itself, or a BBS's pty relayed to the caller.
static bool stderr_may_be_callers() {
    const bool remote = line_is_open() || serial_line_named();
    return fcntl(2, F_GETFD) < 0 || line_is_callers_session(2) || (remote && isatty(2));
}

void sysop_error_message(std::string_view text) {
    std::string line = printable(text);
    int fd = console_message_fd();
    if (fd >= 0) {
        write_all(fd, "\r\n" + line + "\r\n");
        return;
    }
    if (stderr_may_be_callers()) {
        syslog(LOG_ERR, "%s", line.c_str());
        return;
    }
    write_all(2, line + "\n");
}

// Always in the system log too: the console's copy is gone when the terminal is.
void sysop_notice(std::string_view text) {
    std::string line = printable(text);
    syslog(LOG_WARNING, "%s", line.c_str());
    if (console_is_open())
        console_notice(line);
    else if (!stderr_may_be_callers())
        write_all(2, "grinbox: " + line + "\n");
}
