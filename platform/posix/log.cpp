// Where the sysop's messages go: the log file (one write per line, the file
// opened again for each, so nodes sharing it never tear a line and logrotate
// may copy or move it), syslog, the console, and stderr where it cannot be
// the caller's.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/posix.h"
#include "platform/serial.h"
#include "platform/session.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"
#include "platform/trusted_links.h"
#include "platform/write_all.h"

namespace {

// Where a message goes: the settings it is sent under, and the machine of
// the call it is about (nullptr for a sysop's tool, which runs no call).
struct Routes {
    const PosixSettings& settings;
    MachineParts* m;
};

Routes routes_of(MachineParts& m) { return {m.settings, &m}; }

// Whether the call's log failure was told (for a sysop's tool nothing is
// kept: each is told).
bool log_failure_told(const Routes& r) { return r.m && r.m->log_failure_told; }

// The log as the sysop set it: a file, or "syslog", "stderr", "none".
const std::string& log_setting(const Routes& r) {
    static const std::string file = "grinbox.log";
    return r.settings.log.empty() ? file : r.settings.log;
}

bool log_is(const Routes& r, const char* route) { return log_setting(r) == route; }

// On a remote call (a line open or named) a terminal on stderr may be the
// caller's: the line itself, or a BBS's pty relayed to the caller. Before
// the line is open, a sysop who named stdio says the same.
bool stderr_may_be_callers(const Routes& r) {
    const bool open = r.m && line_is_open(r.m->line);
    const bool remote = open || r.settings.line.kind != NamedKind::NONE;
    const bool callers = r.m ? line_is_callers_session(r.m->line, 2) : named_line_is_session(r.settings.line, 2);
    return fcntl(2, F_GETFD) < 0 || callers || (remote && isatty(2));
}

// A message without its "grinbox: ", for the places that are the door's own.
std::string_view bare(std::string_view text) {
    constexpr std::string_view prefix = "grinbox: ";
    return text.substr(0, prefix.size()) == prefix ? text.substr(prefix.size()) : text;
}

// A notice says whose it is; an error message is shown as it stands.
void to_stderr(const Routes& r, std::string_view text, bool notice) {
    if (stderr_may_be_callers(r)) return;
    const std::string shown = sysop_escape(notice ? bare(text) : text, sysop_text_utf8());
    write_all(2, (notice ? "grinbox: " : "") + shown + "\n");
}

void to_other_routes(const Routes& r, std::string_view text, int priority);

// Told once, on the routes that still work; the call goes on.
void log_failed(const Routes& r, const std::string& why) {
    if (log_failure_told(r)) return;
    if (r.m) r.m->log_failure_told = true;
    to_other_routes(r, "the log " + why + "; the door goes on without it", LOG_ERR);
}

// The log file for one line; a link in its place is followed only when
// trusted, as the counter file's are. O_NONBLOCK: a FIFO nobody reads fails
// at once instead of holding the call. A plain file is opened for reading
// too, for the look at its last byte (a FIFO stays write-only, or the door
// would be its own reader).
int open_log(const std::string& path, std::string& why) {
    struct stat st;
    const bool plain = stat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
    const auto open_as = [&](int extra) {
        const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra;
        int fd = plain ? open(path.c_str(), flags | O_RDWR, 0644) : -1;
        // a log the door may write but not read still takes its lines
        if (fd < 0 && (!plain || errno == EACCES)) fd = open(path.c_str(), flags | O_WRONLY, 0644);
        return fd;
    };
    int fd = open_as(O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && link_maker_trusted(link, directory_of(path))) {
            fd = open_as(0);
        } else {
            why = "it is a link that neither the door's user, root nor the directory's owner made";
            return -1;
        }
    }
    if (fd < 0) why = std::strerror(errno);
    return fd;
}

// Whether the log ends in the middle of a line (cut short by a full disk,
// or a hand edit). A log the door cannot read is taken to end a line.
bool ends_mid_line(int fd) {
    struct stat st;
    char last = '\n';
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 &&
           last != '\n';
}

uint64_t size_limit() {
    struct rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ? ~uint64_t(0)
                                                                                   : uint64_t(limit.rlim_cur);
}

// Appends one line in one write: text holds a line end first, written only
// when the log ends mid-line, so that a line is never glued onto a cut one.
// Nodes sharing the log look and write under its lock, or one would take
// another's line, half written, for a cut one; the lock is held for a write
// and is passed over after lock_tries milliseconds (a holder stopped). A
// file-size limit would cut the line short: it is then not written at all.
// Calls safe in a signal handler alone (with one try, the limit read
// beforehand). False with errno set when the line is not all written.
bool append_log_line(int fd, const char* text, size_t length, uint64_t limit, int lock_tries) {
    bool locked = false;
    for (int i = 0; i < lock_tries && !(locked = flock(fd, LOCK_EX | LOCK_NB) == 0); ++i) {
        if (errno != EWOULDBLOCK) break;  // a file system without locks: written unlocked
        if (i + 1 < lock_tries) poll(nullptr, 0, 1);
    }
    struct stat st;
    if (!ends_mid_line(fd)) ++text, --length;
    ssize_t n = -1;
    errno = EFBIG;
    if (fstat(fd, &st) != 0 || uint64_t(st.st_size) + length <= limit) {
        do n = write(fd, text, length);
        while (n < 0 && errno == EINTR);
        if (n >= 0 && size_t(n) != length) errno = ENOSPC;
    }
    const int error = errno;
    if (locked) flock(fd, LOCK_UN);
    errno = error;
    return n >= 0 && size_t(n) == length;
}

// One stamped line to the log route, about the call's node (0 for a tool's).
void to_log(const Routes& r, std::string_view message) {
    if (log_is(r, "none") || log_is(r, "syslog")) return;
    const long node = r.m ? r.m->record.node : 0;
    const std::string line = log_line(time(nullptr), node, long(getpid()), bare(message), sysop_text_utf8());
    if (log_is(r, "stderr")) {
        if (stderr_may_be_callers(r)) return log_failed(r, "cannot go to standard error: it may be the caller's");
        write_all(2, line);
        return;
    }
    std::string why;
    const int fd = open_log(log_setting(r), why);
    if (fd < 0) return log_failed(r, door_file_path(log_setting(r)) + " cannot be written: " + why);
    const std::string text = "\n" + line;
    const bool written = append_log_line(fd, text.data(), text.size(), size_limit(), 50);
    const int error = errno;
    close(fd);
    if (!written) log_failed(r, door_file_path(log_setting(r)) + " cannot be written: " + std::strerror(error));
}

void to_other_routes(const Routes& r, std::string_view text, int priority) {
    syslog(priority, "%s", sysop_escape(bare(text), sysop_text_utf8()).c_str());
    if (r.m && console_is_open(r.m->console))
        console_notice(r.m->console, sysop_escape(bare(text), sysop_text_utf8()));
    else if (!log_is(r, "stderr") || log_failure_told(r))
        to_stderr(r, text, true);
}

// In syslog too: the console's copy is gone when the terminal is.
void notice(const Routes& r, std::string_view text) {
    to_log(r, text);
    to_other_routes(r, text, LOG_WARNING);
}

}  // namespace

bool sysop_text_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s(v);
        for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
    return false;
}

void parts_error_message(MachineParts& m, std::string_view text, std::string_view reason) {
    const Routes r = routes_of(m);
    const std::string full = reason.empty() ? std::string(text) : std::string(text) + " (" + std::string(reason) + ")";
    to_log(r, full);
    syslog(LOG_ERR, "%s", sysop_escape(bare(full), sysop_text_utf8()).c_str());
    int fd = console_message_fd(m.console);
    if (fd >= 0)
        write_all(fd, "\r\n" + sysop_escape(text, sysop_text_utf8()) + "\r\n");
    else if (!log_is(r, "stderr") || log_failure_told(r))
        to_stderr(r, full, false);
}

void sysop_error_message(Machine& machine, std::string_view text, std::string_view reason) {
    parts_error_message(parts_of(machine), text, reason);
}

void parts_notice(MachineParts& m, std::string_view text) { notice(routes_of(m), text); }

void sysop_notice(Machine& machine, std::string_view text) { parts_notice(parts_of(machine), text); }

void sysop_tool_notice(const LaunchOptions& options, std::string_view text) {
    // as given on the command line: a tool's routes are its options alone
    PosixSettings settings;
    settings.line = parse_named_line(options.line ? *options.line : "");
    settings.log = options.log ? *options.log : "";
    notice(Routes{settings, nullptr}, text);
}

void log_call_record(Machine& machine, int exit_code) {
    MachineParts& m = parts_of(machine);
    const std::string text = call_record_text(m.record, time(nullptr), exit_code, sysop_text_utf8());
    to_log(routes_of(m), text);
    syslog(LOG_INFO, "%s", text.c_str());
    m.fault.ready = -1;  // the call has its record
}

namespace {

// Where a fault's record goes: the log file, held open from the call's
// start, or standard error where the log is that and it cannot be the
// caller's. Syslog takes no record from a signal handler.
void choose_fault_route(MachineParts& m) {
    const Routes r = routes_of(m);
    FaultRecord& f = m.fault;
    const std::string& path = log_setting(r);
    const bool file = !log_is(r, "none") && !log_is(r, "syslog") && !log_is(r, "stderr");
    // a plain file only: a FIFO's reader would see no end while the call held it
    struct stat st;
    if (file && f.file_fd < 0 && (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))) {
        std::string ignored;  // the call's own lines tell the sysop of a log that cannot be written
        f.file_fd = open_log(path, ignored);
        if (f.file_fd >= 0 && (fstat(f.file_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(f.file_fd);
            f.file_fd = -1;
        }
        const bool fits = path.size() < sizeof f.path;
        std::memcpy(f.path, fits ? path.c_str() : "", fits ? path.size() + 1 : 1);
    }
    f.fd = file ? f.file_fd : log_is(r, "stderr") && !stderr_may_be_callers(r) ? 2 : -1;
    f.size_limit = size_limit();
}

// The log file for the handler: the one held, unless logrotate has moved it
// and made another at its path (opened then as the door opens it for a
// line, with calls safe in a signal handler; a link there is not followed,
// the held file takes the record instead).
int fault_log_fd(const FaultRecord& f) {
    struct stat held, named;
    if (f.fd != f.file_fd || !f.path[0] || fstat(f.file_fd, &held) != 0) return f.fd;
    if (stat(f.path, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return f.fd;
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int fd = open(f.path, flags | O_RDWR, 0644);
    if (fd < 0) fd = open(f.path, flags | O_WRONLY, 0644);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd >= 0 ? fd : f.fd;
}

}  // namespace

void log_prepare_fault_record(MachineParts& m) {
    FaultRecord& f = m.fault;
    const int64_t now = time(nullptr);
    const bool utf8 = sysop_text_utf8();
    // the line as the call's end would write it, duration 0 and exit 0 in
    // the places the handler fills in
    std::string text = call_record_text(m.record, m.record.start, 0, utf8);
    if (f.ready >= 0 && now == f.made_at && text == f.made) return;
    choose_fault_route(m);
    const std::string line = log_line(now, m.record.node, long(getpid()), text, utf8);
    const size_t stamp = line.find(' ');
    const size_t duration = line.find(" duration=0 ");
    const size_t ending = line.rfind(" ended=");
    const int to = f.ready == 0 ? 1 : 0;
    FaultRecord::Slot& slot = f.slots[to];
    if (stamp == std::string::npos || duration == std::string::npos || ending == std::string::npos ||
        duration > ending || line.size() > sizeof slot.text) {
        f.ready = -1;  // a record cut by the line's bound: none rather than a wrong one
        return;
    }
    const std::string head = line.substr(stamp, duration + 10 - stamp);                 // to " duration="
    const std::string rest = line.substr(duration + 11, ending + 7 - (duration + 11));  // to " ended="
    std::memcpy(slot.text, head.data(), head.size());
    std::memcpy(slot.text + head.size(), rest.data(), rest.size());
    slot.length = head.size() + rest.size();
    slot.duration_at = head.size();
    slot.start = m.record.start;
    const time_t t = time_t(now);
    struct tm tm {};
    slot.offset = localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
    // the slot is whole before the handler may take it
    std::atomic_signal_fence(std::memory_order_release);
    f.ready = to;
    f.made_at = now;
    f.made = std::move(text);
}

void log_fault_record(MachineParts& m, int sig, const char* kind) {
    FaultRecord& f = m.fault;
    const int at = f.ready;
    if (at < 0 || at > 1 || f.fd < 0) return;
    f.ready = -1;  // once
    std::atomic_signal_fence(std::memory_order_acquire);
    const int fd = fault_log_fd(f);
    const FaultRecord::Slot& slot = f.slots[at];
    const int64_t now = time(nullptr);
    size_t n = 0;
    const auto put = [&](const char* text, size_t length) {
        length = std::min(length, sizeof f.out - n);
        std::memcpy(f.out + n, text, length);
        n += length;
    };
    char buf[LOG_TIME_CHARS + DECIMAL_CHARS];
    put("\n", 1);
    put(buf, log_time_chars(buf, now, slot.offset));
    put(slot.text, slot.duration_at);
    put(buf, decimal_chars(buf, now >= slot.start ? now - slot.start : 0));
    put(slot.text + slot.duration_at, slot.length - slot.duration_at);
    put(kind, std::strlen(kind));
    put(" exit=", 6);
    put(buf, decimal_chars(buf, 128 + sig));
    put("\n", 1);
    // one try at the lock: the fault may have come while this door held it
    append_log_line(fd, f.out, n, f.size_limit, 1);
}

void log_call_start(MachineParts& m) {
    m.record.start = time(nullptr);
    openlog("grinbox", LOG_PID, LOG_USER);
    log_prepare_fault_record(m);
}

void log_call_end(MachineParts& m) {
    m.fault.ready = -1;
    if (m.fault.file_fd >= 0) close(m.fault.file_fd);
    m.fault.file_fd = m.fault.fd = -1;
}
