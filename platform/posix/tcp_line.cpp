#include "platform/posix/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/posix/posix.h"
#include "platform/sysop_log.h"

namespace {

constexpr int CONNECT_TIMEOUT_MS = 5000;  // the BBS listens before it starts the door

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Waits for a non-blocking connect to finish; 0 or the error.
int finish_connect(int fd, int64_t deadline) {
    for (;;) {
        if (end_requested()) return EINTR;
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) return ETIMEDOUT;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {signal_pipe_read, POLLIN, 0}};
        int r = poll(fds, signal_pipe_read >= 0 ? 2 : 1, int(left));
        if (r < 0 && errno != EINTR) return errno;
        if (r > 0 && (fds[1].revents & POLLIN)) drain_signal_pipe();
        if (r > 0 && fds[0].revents) {
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
            return err;
        }
    }
}

}  // namespace

bool parse_tcp_target(std::string_view target, std::string& host, std::string& port) {
    std::string_view h, p;
    if (!target.empty() && target[0] == '[') {
        size_t close = target.find(']');
        if (close == std::string_view::npos || close + 1 >= target.size() || target[close + 1] != ':') return false;
        h = target.substr(1, close - 1);
        p = target.substr(close + 2);
    } else {
        size_t colon = target.find(':');
        if (colon == std::string_view::npos || target.find(':', colon + 1) != std::string_view::npos) return false;
        h = target.substr(0, colon);
        p = target.substr(colon + 1);
    }
    if (h.empty() || !all_digits(p) || p.size() > 5) return false;
    long n = std::strtol(std::string(p).c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return false;
    host.assign(h);
    port = std::to_string(n);
    return true;
}

int tcp_connect(std::string_view target, int timeout_ms, std::string& why) {
    std::string host, port;
    if (!parse_tcp_target(target, host, port)) {
        why = "not of the form tcp:HOST:PORT";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
        why = gai_strerror(r);
        return -1;
    }
    const int64_t deadline = monotonic_ms() + timeout_ms;
    int fd = -1;
    why = "no address";
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) err = finish_connect(fd, deadline);
        if (err != 0) {
            why = err == EINTR ? "asked to end while connecting" : std::strerror(err);
            close(fd);
            fd = -1;
            if (err == EINTR || err == ETIMEDOUT) break;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    // as an inherited socket would be: blocking, and small writes not held back
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int tcp_line_open(std::string_view target) {
    std::string why;
    int fd = tcp_connect(target, CONNECT_TIMEOUT_MS, why);
    if (fd >= 0) return fd;
    call_ended_by("line-error");
    sysop_error_message("grinbox: the caller's line tcp:" + std::string(target) + " cannot be connected: " + why);
    throw CallEnded{0};
}
