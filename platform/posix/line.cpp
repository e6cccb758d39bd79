// The caller's line: a tty or pty device, stdio, or a socket with telnet.
// Output is gathered and written at the door's waits (or when 4 KiB have
// gathered), so a page goes out in a few writes and never blocks for long.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/call_end.h"
#include "platform/posix/posix.h"
#include "platform/posix/tcp_line.h"
#include "platform/posix/telnet_codec.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"

namespace {

constexpr size_t INPUT_LIMIT = 64 * 1024;  // beyond this the kernel holds the caller back
constexpr size_t OUTPUT_CHUNK = 4096;
constexpr int CLOSE_DRAIN_MS = 2000;
constexpr int END_REQUEST_WRITE_MS = 1000;
constexpr int DCD_LOOK_MS = 1000;  // a serial line's carrier is looked at once a second
constexpr int IDLE_TRUST_MS = 5;

bool is_socket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void set_nonblocking(int fd, int& saved) {
    saved = fcntl(fd, F_GETFL);
    if (saved >= 0) fcntl(fd, F_SETFL, saved | O_NONBLOCK);
}

void restore_flags(int fd, int& saved) {
    if (fd >= 0 && saved >= 0) fcntl(fd, F_SETFL, saved);
    saved = -1;
}

// Raw mode for the call; a serial device also gets 8N1 and the handshake asked for.
void make_raw(OpenLine& line, int fd, bool serial_device, LineHandshake handshake) {
    if (tcgetattr(fd, &line.saved_termios) != 0) return;
    line.termios_saved = true;
    termios t = line.saved_termios;
    cfmakeraw(&t);  // leaves the speed as the BBS set it
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (serial_device) {
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8;
        if (handshake == LineHandshake::RTS_CTS || handshake == LineHandshake::BOTH) t.c_cflag |= CRTSCTS;
        if (handshake == LineHandshake::XON_XOFF || handshake == LineHandshake::BOTH) t.c_iflag |= IXON | IXOFF;
    }
    tcsetattr(fd, TCSANOW, &t);
}

void watch_modem_lines(OpenLine& line, int fd) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return;  // a pty has none: EOF and EIO tell instead
    line.has_modem_lines = true;
    line.saved_modem = bits;
    // a cable without DCD wired would read as a lost call from the start
    line.watch_dcd = (bits & TIOCM_CAR) != 0;
}

// A caller's client that writes a byte per packet sends the rest of a key's
// sequence only once its first byte is acknowledged: the door acknowledges
// at once after each read rather than up to 40 ms later, and its own small
// writes (a prompt) go without waiting for the caller's acknowledgement.
void tcp_without_delays(OpenLine& line, int fd) {
    socklen_t len = sizeof line.saved_nodelay;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &line.saved_nodelay, &len) != 0) return;  // not TCP
    line.tcp = true;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void acknowledge_at_once(const OpenLine& line) {
    const int one = 1;
    if (line.tcp) setsockopt(line.in_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

void open_fd_line(OpenLine& line, int fd, bool stdio, LineHandshake handshake) {
    line.in_fd = fd;
    line.out_fd = stdio ? 1 : fd;
    if (is_socket(fd)) {
        line.kind = LineKind::SOCKET;
        line.out_fd = fd;
        tcp_without_delays(line, fd);
    } else if (isatty(fd)) {
        line.kind = stdio ? LineKind::STDIO : LineKind::DEVICE;
        make_raw(line, fd, !stdio, handshake);
        if (!stdio) watch_modem_lines(line, fd);
    } else {
        line.kind = stdio ? LineKind::STDIO : LineKind::STREAM;
    }
    set_nonblocking(line.in_fd, line.saved_in_flags);
    if (line.out_fd != line.in_fd) set_nonblocking(line.out_fd, line.saved_out_flags);
}

// A descriptor named by the sysop or a DOOR32.SYS: usable when open.
bool parse_fd(const std::string& text, int& fd) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    fd = std::atoi(text.c_str());
    return fcntl(fd, F_GETFD) >= 0;
}

bool usable_handle(long handle) {
    if (handle < 0 || handle > 1 << 20) return false;
    int fd = int(handle);
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd));
}

void drop_output(OpenLine& line) {
    line.out.clear();
    line.out_pos = 0;
}

void mark_lost(CallerLine& cl) {
    OpenLine& line = cl.open;
    hangup_seen(*cl.parts);
    if (!line.lost) line.lost_at = monotonic_ms();
    line.lost = true;
    drop_output(line);
}

// A line the sysop named that cannot be opened: there is no call to run, and
// stdio's terminal may be the caller's, so nothing but the message is shown.
[[noreturn]] void named_line_unusable(CallerLine& cl, const std::string& why) {
    call_ended_by(cl.parts->record, CallEnd::LINE_ERROR);
    parts_error_message(*cl.parts, "grinbox: the caller's line " + why + "; the call cannot run");
    throw CallEnded{0};
}

// Why a device refused the door, where the cure is known: a serial port
// belongs to a group (dialout on Debian) that the door's user must be in.
std::string device_hint(const std::string& path) {
    struct stat st;
    if (errno != EACCES || stat(path.c_str(), &st) != 0) return "";
    const group* g = getgrgid(st.st_gid);
    const std::string name = g ? g->gr_name : std::to_string(st.st_gid);
    return " (the device belongs to the group " + name + ": add the door's user to it, usermod -aG " + name +
           " USER, and start the BBS again)";
}

bool telnet_wanted(const CallerLine& cl) {
    const std::string& t = cl.parts->settings.telnet;
    if (t == "on") return true;
    if (t == "off") return false;
    if (!t.empty() && t != "auto")
        parts_notice(*cl.parts, "GRINBOX_TELNET=" + t + " is not on, off or auto; using auto");
    // a BBS that listens for its door relays the caller already free of telnet
    if (cl.open.connected) return false;
    // Synchronet's handle is a loopback it already filters
    return cl.door32_bbs.rfind("Synchronet", 0) != 0;
}

// Clears the flag however the handler leaves. A handler left by an exception
// ended the call from inside the stuck write: the way back, sent after it,
// is dropped as if sent from inside (unless the handler closed the line).
struct StuckHandlerScope {
    CallerLine& cl;
    int unwinding = std::uncaught_exceptions();
    explicit StuckHandlerScope(CallerLine& line) : cl(line) { cl.in_stuck_handler = true; }
    ~StuckHandlerScope() {
        cl.in_stuck_handler = false;
        if (std::uncaught_exceptions() > unwinding && cl.open.kind != LineKind::NONE) cl.open.abandoned = true;
    }
};

// Writes what waits, blocking in poll() at most until the caller's time is up
// (or a second once the system asked us to end): a line that takes nothing
// for that long is gone. While it waits the console stays live and the door's
// handler sees the sysop's keys.
void flush_output(CallerLine& cl, int limit_ms) {
    OpenLine& line = cl.open;
    if (line.out_pos >= line.out.size()) return drop_output(line);
    if (line.lost || line.out_fd < 0) return drop_output(line);
    if (cl.in_stuck_handler || line.abandoned) {
        // the door is ending the call from inside a stuck write (the
        // sysop's Alt-H or Alt-X, the time limit), or has left it to end
        // the call: what could not be sent is dropped
        return drop_output(line);
    }
    int64_t deadline = monotonic_ms() + limit_ms;
    while (line.out_pos < line.out.size()) {
        ssize_t n = write(line.out_fd, line.out.data() + line.out_pos, line.out.size() - line.out_pos);
        if (n > 0) {
            line.out_pos += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            mark_lost(cl);  // EPIPE, ECONNRESET, EIO: the caller is gone
            return;
        }
        if (hangup_signalled) {
            mark_lost(cl);
            return;
        }
        if (machine_end_requested(*cl.parts)) deadline = std::min(deadline, monotonic_ms() + END_REQUEST_WRITE_MS);
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) {
            call_ended_by(cl.parts->record, CallEnd::STUCK_OUTPUT);
            mark_lost(cl);
            return;
        }
        // the door's turn (the sysop's keys, its clock), and when it wants the next
        int32_t due_tick = -1;
        if (cl.stuck_handler) {
            StuckHandlerScope scope(cl);
            due_tick = cl.stuck_handler(cl.stuck_context);
        }
        // a serial line's DCD has no descriptor event: look once a second
        int64_t wait_ms = std::min<int64_t>(left, line.watch_dcd ? DCD_LOOK_MS : 60000);
        if (due_tick >= 0) wait_ms = std::min<int64_t>(wait_ms, std::max(ms_to_tick(cl.parts->clock, due_tick), 1));
        short events = wait_for_line_room(*cl.parts, line.out_fd, int(wait_ms));
        if (events & (POLLERR | POLLNVAL)) {
            mark_lost(cl);
            return;
        }
        if (serial_carrier_lost(cl)) return;
    }
    drop_output(line);
}

// The caller's time left, counted on from when the door last told it: a door
// that slept a while since is not given the time it had then.
int write_limit_ms(const OpenLine& line) {
    int64_t ms = int64_t(line.seconds_left) * 1000;
    if (line.seconds_told_at >= 0) ms -= monotonic_ms() - line.seconds_told_at;
    return int(std::clamp<int64_t>(ms, 1000, 24 * 3600 * 1000));
}

}  // namespace

void line_take_input(CallerLine& cl, bool hung_up) {
    OpenLine& line = cl.open;
    if (line.lost || line.in_fd < 0 || line.in.size() - line.in_pos >= INPUT_LIMIT) return;
    char buf[4096];
    ssize_t n = read(line.in_fd, buf, sizeof buf);
    if (n > 0) {
        acknowledge_at_once(line);
        if (line.in_pos > 0 && line.in_pos == line.in.size()) {
            line.in.clear();
            line.in_pos = 0;
        }
        if (line.telnet) {
            telnet_codec_input(line.codec, buf, size_t(n));
            line.in += line.codec.data;
            line.codec.data.clear();
            if (!line.codec.to_peer.empty()) {
                line.out += line.codec.to_peer;
                line.codec.to_peer.clear();
                flush_output(cl, write_limit_ms(line));
            }
        } else {
            line.in.append(buf, size_t(n));
        }
        return;
    }
    if (n == 0) {
        mark_lost(cl);
        return;
    }
    if (errno == EAGAIN || errno == EINTR) {
        if (hung_up) mark_lost(cl);
        return;
    }
    mark_lost(cl);  // EIO, ECONNRESET and the like
}

namespace {

void close_line(CallerLine& cl) {
    OpenLine& line = cl.open;
    if (line.kind == LineKind::NONE) return;
    flush_output(cl, std::min(CLOSE_DRAIN_MS, write_limit_ms(line)));
    if (line.termios_saved) {
        // drain what the device holds, but never wait on a stuck handshake
        int64_t deadline = monotonic_ms() + (line.lost || line.abandoned || cl.in_stuck_handler ? 0 : CLOSE_DRAIN_MS);
        int queued = 0;
        while (ioctl(line.in_fd, TIOCOUTQ, &queued) == 0 && queued > 0 && monotonic_ms() < deadline)
            poll(nullptr, 0, 10);
        // only what is stuck: on a pty the caller's side may not have read
        // the last bytes yet, and a flush would take them away
        if (queued > 0) tcflush(line.in_fd, TCOFLUSH);
        tcsetattr(line.in_fd, TCSANOW, &line.saved_termios);
        line.termios_saved = false;
    }
    if (line.has_modem_lines) ioctl(line.in_fd, TIOCMSET, &line.saved_modem);
    // the BBS's socket as it was, for what the BBS sends after the door
    if (line.tcp) setsockopt(line.in_fd, IPPROTO_TCP, TCP_NODELAY, &line.saved_nodelay, sizeof line.saved_nodelay);
    // in reverse: stdin and stdout often share one open file, and the flags
    // saved for stdout were read after stdin's were changed
    if (line.out_fd != line.in_fd) restore_flags(line.out_fd, line.saved_out_flags);
    restore_flags(line.in_fd, line.saved_in_flags);
    if (line.owns_fd && line.in_fd >= 0) close(line.in_fd);
    telnet_codec_end(line.codec);
    line = OpenLine{};
}

}  // namespace

NamedLine parse_named_line(const std::string& setting) {
    if (setting.empty()) return {};
    if (setting == "stdio") return {NamedKind::STDIO, setting, ""};
    if (setting.rfind("fd:", 0) == 0) return {NamedKind::FD, setting, setting.substr(3)};
    if (setting.rfind("tcp:", 0) == 0) return {NamedKind::TCP, setting, setting.substr(4)};
    return {NamedKind::DEVICE, setting, setting};
}

void serial_set_door32_hint(CallerLine& cl, int comm_type, long handle, const std::string& bbs_name) {
    cl.door32_type = comm_type;
    cl.door32_handle = handle;
    cl.door32_bbs = bbs_name;
}

void serial_open(CallerLine& cl, int port, LineHandshake handshake) {
    close_line(cl);
    OpenLine& line = cl.open;
    if (port != 0) {
        const NamedLine& named = cl.parts->settings.line;
        int fd = -1;
        switch (named.kind) {
        case NamedKind::STDIO:
            if (fcntl(0, F_GETFD) < 0) named_line_unusable(cl, "stdio has no standard input");
            open_fd_line(line, 0, true, handshake);
            break;
        case NamedKind::FD:
            if (!parse_fd(named.value, fd)) named_line_unusable(cl, named.setting + " is not an open descriptor");
            open_fd_line(line, fd, false, handshake);
            break;
        case NamedKind::TCP:
            line.owns_fd = line.connected = true;
            open_fd_line(line, tcp_line_open(*cl.parts, named.value), false, handshake);
            break;
        case NamedKind::DEVICE:
            fd = open(named.value.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                const std::string why = std::strerror(errno);
                named_line_unusable(cl, named.setting + " cannot be opened: " + why + device_hint(named.value));
            }
            if (!isatty(fd)) {
                close(fd);
                named_line_unusable(cl, named.setting + " is not a terminal device");
            }
            line.owns_fd = true;
            open_fd_line(line, fd, false, handshake);
            break;
        case NamedKind::NONE:
            if ((cl.door32_type == 1 || cl.door32_type == 2) && usable_handle(cl.door32_handle))
                open_fd_line(line, int(cl.door32_handle), false, handshake);
            else
                open_fd_line(line, 0, true, handshake);
            break;
        }
        if (line.kind == LineKind::SOCKET && telnet_wanted(cl)) {
            line.telnet = true;
            telnet_codec_start(line.codec);
        }
        cl.parts->record.line = named.kind == NamedKind::TCP    ? "tcp"
                                : line.kind == LineKind::SOCKET ? "socket"
                                : line.kind == LineKind::STDIO  ? "stdio"
                                : named.kind != NamedKind::NONE ? named.setting
                                                                : "fd:" + std::to_string(cl.door32_handle);
        cl.parts->record.telnet = line.telnet;
    }
    console_open(cl.parts->console);
}

void serial_send(CallerLine& cl, std::string_view text) {
    OpenLine& line = cl.open;
    if (line.kind == LineKind::NONE) return;
    if (line.lost) return;  // a lost line takes nothing: the bytes are dropped
    if (line.telnet) {
        telnet_codec_output(line.codec, text);
        line.out += line.codec.to_peer;
        line.codec.to_peer.clear();
    } else {
        line.out.append(text);
    }
    if (line.out.size() - line.out_pos >= OUTPUT_CHUNK) flush_output(cl, write_limit_ms(line));
}

void serial_push_output(CallerLine& cl) { flush_output(cl, write_limit_ms(cl.open)); }

std::string_view serial_input(CallerLine& cl) {
    const OpenLine& line = cl.open;
    if (line.kind == LineKind::NONE) return {};
    if (line.in_pos >= line.in.size() && monotonic_ms() - cl.idle_seen_at >= IDLE_TRUST_MS) line_take_input(cl, false);
    return std::string_view(line.in).substr(line.in_pos);
}

void serial_consume(CallerLine& cl, size_t n) {
    OpenLine& line = cl.open;
    n = std::min(n, line.in.size() - line.in_pos);
    line.in_pos += n;
    cl.bytes_taken += n;
    if (line.in_pos == line.in.size()) {
        line.in.clear();
        line.in_pos = 0;
    }
}

int serial_carrier_lost(CallerLine& cl) {
    OpenLine& line = cl.open;
    if (line.kind == LineKind::NONE) return 0;
    if (hangup_signalled) mark_lost(cl);
    if (!line.lost && line.watch_dcd) {
        int bits = 0;
        if (ioctl(line.in_fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) mark_lost(cl);
    }
    return line.lost ? 1 : 0;
}

void serial_set_dtr(CallerLine& cl, int on) {
    OpenLine& line = cl.open;
    if (line.kind == LineKind::NONE) return;
    // what the caller has not taken within a moment is dropped: a hang-up is prompt
    flush_output(cl, std::min(CLOSE_DRAIN_MS, write_limit_ms(line)));
    if (line.kind == LineKind::SOCKET) {
        if (!on) {
            shutdown(line.in_fd, SHUT_RDWR);
            mark_lost(cl);
        }
        return;
    }
    if (!line.has_modem_lines) return;
    int bit = TIOCM_DTR;
    ioctl(line.in_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void serial_flush_input(CallerLine& cl) {
    OpenLine& line = cl.open;
    line.in.clear();
    line.in_pos = 0;
    if (line.kind == LineKind::NONE || line.lost) return;
    if (line.termios_saved) tcflush(line.in_fd, TCIFLUSH);
    // what the kernel holds now goes too (a bounded amount: the caller may be typing)
    for (int i = 0; i < 16 && !line.lost; ++i) {
        pollfd p = {line.in_fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        line_take_input(cl, (p.revents & POLLHUP) != 0);
    }
    line.in.clear();
    line.in_pos = 0;
}

void serial_close(CallerLine& cl) { close_line(cl); }

void serial_time_left(CallerLine& cl, int32_t seconds) {
    cl.open.seconds_left = seconds;
    cl.open.seconds_told_at = monotonic_ms();
}

bool serial_line_named(const CallerLine& cl) { return cl.parts->settings.line.kind != NamedKind::NONE; }

void serial_set_stuck_handler(CallerLine& cl, int32_t (*handler)(void*), void* context) {
    cl.stuck_handler = handler;
    cl.stuck_context = context;
}

std::string serial_charset_setting(const CallerLine& cl) { return cl.parts->settings.charset; }

bool serial_is_interactive(const CallerLine& cl) {
    const OpenLine& line = cl.open;
    return line.kind == LineKind::SOCKET || line.kind == LineKind::DEVICE ||
           (line.kind == LineKind::STDIO && line.termios_saved);
}

bool serial_relayed_by_bbs(const CallerLine& cl) { return cl.open.kind == LineKind::STDIO; }

int serial_round_trip_ms(const CallerLine& cl) {
    const OpenLine& line = cl.open;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (!line.tcp || line.lost || getsockopt(line.in_fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
    if (info.tcpi_rtt == 0) return -1;  // nothing measured yet
    return int((info.tcpi_rtt + 999) / 1000);
}

// The backend's side of the line

int line_poll_fd(const CallerLine& cl) {
    const OpenLine& line = cl.open;
    if (line.kind == LineKind::NONE || line.lost || line.in_fd < 0) return -1;
    if (line.in.size() - line.in_pos >= INPUT_LIMIT) return -1;
    return line.in_fd;
}

bool line_has_buffered_input(const CallerLine& cl) { return cl.open.in_pos < cl.open.in.size(); }

void line_seen_idle(CallerLine& cl) { cl.idle_seen_at = monotonic_ms(); }

int line_timeout_ms(const CallerLine& cl) {
    const OpenLine& line = cl.open;
    return line.kind != LineKind::NONE && line.watch_dcd && !line.lost ? DCD_LOOK_MS : -1;
}

void line_flush(CallerLine& cl) { flush_output(cl, write_limit_ms(cl.open)); }

bool line_is_open(const CallerLine& cl) { return cl.open.kind != LineKind::NONE; }

int64_t serial_lost_at_ms(const CallerLine& cl) {
    return cl.open.kind != LineKind::NONE && cl.open.lost ? cl.open.lost_at : -1;
}

void line_note_lost(CallerLine& cl) {
    if (cl.open.kind != LineKind::NONE) mark_lost(cl);
}

namespace {

// One terminal under any name: the device a descriptor reaches (/dev/tty
// reaches the controlling terminal, whose own inode is /dev/tty's).
bool same_terminal(int a, int b) {
    if (!isatty(a) || !isatty(b)) return false;
    unsigned int da = 0, db = 0;
    if (ioctl(a, TIOCGDEV, &da) == 0 && ioctl(b, TIOCGDEV, &db) == 0) return da == db;
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool same_session(int fd, int line_fd) {
    if (fd < 0 || line_fd < 0) return false;
    if (same_terminal(fd, line_fd)) return true;
    struct stat a, b;
    if (fstat(fd, &a) != 0 || fstat(line_fd, &b) != 0) return false;
    return !S_ISCHR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;  // a socket shared
}

}  // namespace

bool line_is_callers_session(const CallerLine& cl, int fd) {
    const OpenLine& line = cl.open;
    if (line.kind != LineKind::NONE) return same_session(fd, line.in_fd) || same_session(fd, line.out_fd);
    return named_line_is_session(cl.parts->settings.line, fd);
}

bool named_line_is_session(const NamedLine& named, int fd) {
    // not open yet: what the sysop named for it; a named line that cannot be
    // reached leaves the caller anywhere, stdio's terminal included
    int reached_fd = -1;
    bool reached = false, same = false;
    switch (named.kind) {
    case NamedKind::NONE: return false;
    case NamedKind::STDIO: return same_session(fd, 0) || same_session(fd, 1);
    case NamedKind::FD:
        reached = parse_fd(named.value, reached_fd);
        same = reached && same_session(fd, reached_fd);
        break;
    case NamedKind::TCP: break;  // not connected yet
    case NamedKind::DEVICE:
        reached_fd = open(named.value.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        reached = reached_fd >= 0 && isatty(reached_fd);
        same = reached && same_session(fd, reached_fd);
        if (reached_fd >= 0) close(reached_fd);
        break;
    }
    if (same) return true;
    return !reached && (same_terminal(fd, 0) || same_terminal(fd, 1) || same_terminal(fd, 2));
}

void line_emergency_restore(const CallerLine& cl) {
    const OpenLine& line = cl.open;
    if (line.termios_saved) tcsetattr(line.in_fd, TCSANOW, &line.saved_termios);
    if (line.out_fd >= 0 && line.saved_out_flags >= 0) fcntl(line.out_fd, F_SETFL, line.saved_out_flags);
    if (line.in_fd >= 0 && line.saved_in_flags >= 0) fcntl(line.in_fd, F_SETFL, line.saved_in_flags);
}
