#include "platform/posix/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/call_end.h"
#include "platform/posix/posix.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"

namespace {

constexpr int CONNECT_TIMEOUT_MS = 5000;  // the BBS listens before it starts the door

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Waits for a non-blocking connect to finish; 0 or the error.
int finish_connect(MachineParts& m, int fd, int64_t deadline) {
    for (;;) {
        if (machine_end_requested(m)) return EINTR;
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) return ETIMEDOUT;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {signal_pipe_read, POLLIN, 0}};
        int r = poll(fds, signal_pipe_read >= 0 ? 2 : 1, int(left));
        if (r < 0 && errno != EINTR) return errno;
        if (r > 0 && (fds[1].revents & POLLIN)) drain_signal_pipe(m);
        if (r > 0 && fds[0].revents) {
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
            return err;
        }
    }
}

// The name looked up by the deadline, and not at all once the system asked
// the door to end: glibc's own lookup waits on a silent name server for its
// full timeouts. 0 or getaddrinfo's error; EAI_AGAIN past the deadline,
// EAI_INTR when asked to end.
int look_up(MachineParts& m, const std::string& host, const std::string& port, int64_t deadline, addrinfo*& found) {
    // a lookup that cannot be cancelled goes on in glibc's helper thread and
    // owns these until the process ends: they are never freed
    struct Request {
        std::string host, port;
        addrinfo hints{};
        gaicb cb{};
    };
    Request* r = new Request{host, port, {}, {}};
    r->hints.ai_family = AF_UNSPEC;
    r->hints.ai_socktype = SOCK_STREAM;
    r->hints.ai_flags = AI_NUMERICSERV;
    r->cb.ar_name = r->host.c_str();
    r->cb.ar_service = r->port.c_str();
    r->cb.ar_request = &r->hints;
    gaicb* list[1] = {&r->cb};
    if (int e = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr); e != 0) {
        delete r;
        return e;
    }
    int result = EAI_INPROGRESS;
    for (;;) {
        result = gai_error(&r->cb);
        if (result != EAI_INPROGRESS) break;
        if (machine_end_requested(m)) {
            result = EAI_INTR;
            break;
        }
        const int64_t left = deadline - monotonic_ms();
        if (left <= 0) {
            result = EAI_AGAIN;
            break;
        }
        // a signal cuts the wait short (EAI_INTR), and the loop looks again;
        // slices keep a signal that came just before it from waiting it out
        const int64_t slice = std::min<int64_t>(left, 100);
        timespec t = {time_t(slice / 1000), long(slice % 1000) * 1000000L};
        gai_suspend(list, 1, &t);
    }
    if (result == 0) {
        found = r->cb.ar_result;
        delete r;
        return 0;
    }
    if (gai_cancel(&r->cb) == EAI_ALLDONE || gai_error(&r->cb) != EAI_INPROGRESS) {
        if (r->cb.ar_result) freeaddrinfo(r->cb.ar_result);
        delete r;
    }
    return result;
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

int tcp_connect(MachineParts& m, std::string_view target, int timeout_ms, std::string& why) {
    std::string host, port;
    if (!parse_tcp_target(target, host, port)) {
        why = "not of the form tcp:HOST:PORT";
        return -1;
    }
    const int64_t deadline = monotonic_ms() + timeout_ms;
    addrinfo* found = nullptr;
    if (int r = look_up(m, host, port, deadline, found); r != 0) {
        why = r == EAI_INTR ? "asked to end while looking up " + host
              : r == EAI_AGAIN && monotonic_ms() >= deadline
                  ? "no answer for " + host + " within " + std::to_string(timeout_ms / 1000) + " s"
                  : host + ": " + gai_strerror(r);
        return -1;
    }
    int fd = -1;
    why = "no address";
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) err = finish_connect(m, fd, deadline);
        if (err != 0) {
            why = err == EINTR ? "asked to end while connecting" : std::strerror(err);
            close(fd);
            fd = -1;
            if (err == EINTR || err == ETIMEDOUT) break;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    // as an inherited socket would be (the line then sets it as it sets every TCP socket)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int tcp_line_open(MachineParts& m, std::string_view target) {
    std::string why;
    int fd = tcp_connect(m, target, CONNECT_TIMEOUT_MS, why);
    if (fd >= 0) return fd;
    call_ended_by(m.record, CallEnd::LINE_ERROR);
    parts_error_message(m, "grinbox: the caller's line tcp:" + std::string(target) + " cannot be connected: " + why);
    throw CallEnded{0};
}
