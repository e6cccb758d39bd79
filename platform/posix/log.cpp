// Where the sysop's messages go: the log file (one write per line, the file
// opened again for each, so nodes sharing it never tear a line and logrotate
// may copy or move it), syslog, the console, and stderr where it cannot be
// the caller's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/posix.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"
#include "platform/trusted_links.h"
#include "platform/write_all.h"

namespace {

// Whether the session's log failure was told (outside a session, as for the
// sysop's tools, nothing is kept: each is told).
bool log_failure_told() {
    const MachineParts* m = session_machine();
    return m && m->log_failure_told;
}

// The log as the sysop set it: a file, or "syslog", "stderr", "none".
const std::string& log_setting() {
    static const std::string file = "grinbox.log";
    return posix_settings.log.empty() ? file : posix_settings.log;
}

bool log_is(const char* route) { return log_setting() == route; }

// On a remote call (a line open or named) a terminal on stderr may be the
// caller's: the line itself, or a BBS's pty relayed to the caller. Before
// the line is open, a sysop who named stdio says the same.
bool stderr_may_be_callers() {
    const MachineParts* m = session_machine();
    const bool open = m && line_is_open(m->line);
    const bool remote = open || !posix_settings.line.empty();
    const bool callers = m ? line_is_callers_session(m->line, 2) : named_line_is_session(2);
    return fcntl(2, F_GETFD) < 0 || callers || (remote && isatty(2));
}

// A message without its "grinbox: ", for the places that are the door's own.
std::string_view bare(std::string_view text) {
    constexpr std::string_view prefix = "grinbox: ";
    return text.substr(0, prefix.size()) == prefix ? text.substr(prefix.size()) : text;
}

// A notice says whose it is; an error message is shown as it stands.
void to_stderr(std::string_view text, bool notice) {
    if (stderr_may_be_callers()) return;
    const std::string shown = sysop_escape(notice ? bare(text) : text, sysop_text_utf8());
    write_all(2, (notice ? "grinbox: " : "") + shown + "\n");
}

void to_other_routes(std::string_view text, int priority);

// Told once, on the routes that still work; the call goes on.
void log_failed(const std::string& why) {
    if (log_failure_told()) return;
    if (MachineParts* m = session_machine()) m->log_failure_told = true;
    to_other_routes("the log " + why + "; the door goes on without it", LOG_ERR);
}

// The log file for one line; a link in its place is followed only when
// trusted, as the counter file's are. O_NONBLOCK: a FIFO nobody reads fails
// at once instead of holding the call.
int open_log(const std::string& path, std::string& why) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = open(path.c_str(), flags | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == ELOOP) {
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && link_maker_trusted(link, directory_of(path))) {
            fd = open(path.c_str(), flags, 0644);
        } else {
            why = "it is a link that neither the door's user, root nor the directory's owner made";
            return -1;
        }
    }
    if (fd < 0) why = std::strerror(errno);
    return fd;
}

bool fits_size_limit(int fd, size_t length) {
    struct rlimit limit;
    struct stat st;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || fstat(fd, &st) != 0) return true;
    return uint64_t(st.st_size) + length <= uint64_t(limit.rlim_cur);
}

// The node of the call the line is about; 0 outside a call (the sysop's tools).
long logged_node() {
    const MachineParts* m = session_machine();
    return m ? m->record.node : 0;
}

// One stamped line to the log route.
void to_log(std::string_view message) {
    if (log_is("none") || log_is("syslog")) return;
    const std::string line = log_line(time(nullptr), logged_node(), long(getpid()), bare(message), sysop_text_utf8());
    if (log_is("stderr")) {
        if (stderr_may_be_callers()) return log_failed("cannot go to standard error: it may be the caller's");
        write_all(2, line);
        return;
    }
    std::string why;
    const int fd = open_log(log_setting(), why);
    if (fd < 0) return log_failed(door_file_path(log_setting()) + " cannot be written: " + why);
    // a file-size limit would cut the line short: it is not written at all
    ssize_t n = -1;
    errno = EFBIG;
    if (fits_size_limit(fd, line.size())) {
        do n = write(fd, line.data(), line.size());
        while (n < 0 && errno == EINTR);
    }
    const int error = n < 0 ? errno : ENOSPC;
    close(fd);
    if (n != ssize_t(line.size()))
        log_failed(door_file_path(log_setting()) + " cannot be written: " + std::strerror(error));
}

void to_other_routes(std::string_view text, int priority) {
    syslog(priority, "%s", sysop_escape(bare(text), sysop_text_utf8()).c_str());
    if (MachineParts* m = session_machine(); m && console_is_open(m->console))
        console_notice(m->console, sysop_escape(bare(text), sysop_text_utf8()));
    else if (!log_is("stderr") || log_failure_told())
        to_stderr(text, true);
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

void sysop_error_message(std::string_view text, std::string_view reason) {
    const std::string full = reason.empty() ? std::string(text) : std::string(text) + " (" + std::string(reason) + ")";
    to_log(full);
    syslog(LOG_ERR, "%s", sysop_escape(bare(full), sysop_text_utf8()).c_str());
    MachineParts* m = session_machine();
    int fd = m ? console_message_fd(m->console) : -1;
    if (fd >= 0)
        write_all(fd, "\r\n" + sysop_escape(text, sysop_text_utf8()) + "\r\n");
    else if (!log_is("stderr") || log_failure_told())
        to_stderr(full, false);
}

// In syslog too: the console's copy is gone when the terminal is.
void sysop_notice(std::string_view text) {
    to_log(text);
    to_other_routes(text, LOG_WARNING);
}

void log_call_record(const CallRecord& record, int exit_code) {
    const std::string text = call_record_text(record, time(nullptr), exit_code, sysop_text_utf8());
    to_log(text);
    syslog(LOG_INFO, "%s", text.c_str());
}

void log_call_start(CallRecord& record) {
    record.start = time(nullptr);
    openlog("grinbox", LOG_PID, LOG_USER);
}
