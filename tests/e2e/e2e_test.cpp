// Whole calls through build/grinbox: the caller on a pty or a socket, the
// sysop under tmux. Every wait is bounded; a door that overruns is killed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "loopback.h"
#include "platform/sysop_log.h"

using namespace e2e;

namespace {

const std::string TITLE = "Dr. Jestram's Quillmark Database Door";
const std::string TITLE_PROMPT = "Press [Enter] to continue.";
const std::string PAGE_PROMPT = "Press [Enter] to continue, ESC to exit.";
const std::string FIRST_TOPIC = "TOPIC: (ANIMAL JOKES)";
const std::string CLOSING = "Dr. Jestram welcomes you back anytime!";
const std::string EXIT_PROMPT = "Hit Enter key";
const std::string IAC = "\xFF";
const std::string WILL_NAWS = IAC + "\xFB\x1F";
const std::string DONT_NAWS = IAC + "\xFE\x1F";

enum class LineKind { STDIO_PTY, SOCKET, PTY_DEVICE, TCP };
void PrintTo(LineKind k, std::ostream* os) {
    *os << (k == LineKind::STDIO_PTY ? "stdio pty"
            : k == LineKind::SOCKET  ? "telnet socket"
            : k == LineKind::TCP     ? "connected to a listening BBS"
                                     : "pty device");
}


// Field by field: the padding of termios holds nothing.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_line == b.c_line && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The door started on one kind of line, and the caller's end of it.
struct Call {
    Install install;
    Door door;
    Caller* caller = nullptr;
    int pty_slave = -1;  // held by the test (as the BBS does) to read the modes after the call
    termios modes_before{};
    int flags_before = -1;
    ~Call() {
        delete caller;
        if (pty_slave >= 0) close(pty_slave);
    }
    bool modes_restored() const {
        termios after{};
        if (tcgetattr(pty_slave, &after) != 0) return false;
        // the open file is shared with the door: its flags must come back too
        return same_modes(modes_before, after) && fcntl(pty_slave, F_GETFL) == flags_before;
    }
};

void start_call(Call& call, LineKind kind, const std::vector<std::string>& env = {}, bool utf8 = false,
                bool answers = true) {
    int devnull = open("/dev/null", O_RDWR);
    if (kind == LineKind::TCP) {
        // as ENiGMA's io: socket: DOOR32.SYS names no handle, the BBS waits for the door
        int port = 0;
        int listener = loopback_listener(port);
        ASSERT_GE(listener, 0);
        call.install.write("DOOR32.SYS", door32(2, -1));
        start_door(call.door, call.install.dir, {"--line=tcp:127.0.0.1:" + std::to_string(port), "/door:DOOR32.SYS"},
                   {{0, devnull}, {1, devnull}, {2, devnull}}, env, false);
        pollfd p = {listener, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "the door did not connect";
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        ASSERT_GE(fd, 0);
        call.caller = new Caller(fd, false, utf8, answers);
    } else if (kind == LineKind::SOCKET) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        call.install.write("DOOR32.SYS", door32(2, 5));
        start_door(call.door, call.install.dir, {"/door:DOOR32.SYS"},
                   {{0, devnull}, {1, devnull}, {2, devnull}, {5, sv[0]}}, env, false);
        close(sv[0]);
        call.caller = new Caller(sv[1], true, utf8, answers);
    } else {
        int master = -1, slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        tcgetattr(slave, &call.modes_before);
        call.flags_before = fcntl(slave, F_GETFL);
        call.pty_slave = slave;
        if (kind == LineKind::STDIO_PTY) {
            call.install.write("DOOR32.SYS", door32(0, 0));  // how stdio BBSes write it
            start_door(call.door, call.install.dir, {"/door:DOOR32.SYS"}, {{0, slave}, {1, slave}, {2, slave}}, env,
                       true);
        } else {
            call.install.write("DOOR32.SYS", door32(1, -1));
            start_door(call.door, call.install.dir, {std::string("--line=") + name, "/door:DOOR32.SYS"},
                       {{0, devnull}, {1, devnull}, {2, devnull}}, env, false);
        }
        call.caller = new Caller(master, false, utf8, answers);
    }
    close(devnull);
}

// Enter on the title screen, then on the Wait line while it stands (the
// file begins with a topic, so the first page drawn is empty): the first page.
bool to_first_page(Caller& caller, const std::string& enter) {
    caller.send(enter);
    for (int i = 0; i < 3; ++i) {
        if (caller.wait_for(PAGE_PROMPT, 1500)) return true;
        if (caller.text().find("Wait (hit [Enter])") != std::string::npos) caller.send(enter);
    }
    return caller.wait_for(PAGE_PROMPT, 1000);
}

std::string enter_for(LineKind kind) { return kind == LineKind::SOCKET ? "\r\n" : "\r"; }

size_t count_of(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A private tmux server with one window (80x25 unless told) running a shell command.
struct Tmux {
    std::string socket = "grinbox-e2e-" + std::to_string(getpid());
    bool ok = false;
    int height = 25;
    std::string run(const std::string& args) const {
        std::string cmd = "tmux -L " + socket + " " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    bool start(const std::string& command) {
        std::string quoted = "'" + command + "'";
        ok = system(("tmux -L " + socket + " -f /dev/null new-session -d -x 80 -y " + std::to_string(height) +
                     " -s door " + quoted + " 2>/dev/null")
                        .c_str()) == 0;
        return ok;
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> rows;
        std::stringstream s(run("capture-pane -p -t door"));
        std::string line;
        while (std::getline(s, line)) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            rows.push_back(line);
        }
        rows.resize(size_t(height));
        return rows;
    }
    bool wait_for(const std::string& text, int ms) const {
        double end = now_seconds() + ms / 1000.0;
        while (now_seconds() < end) {
            for (const std::string& r : rows())
                if (r.find(text) != std::string::npos) return true;
            usleep(50000);
        }
        return false;
    }
    void keys(const std::string& k) const { run("send-keys -t door " + k); }
    ~Tmux() {
        if (ok) run("kill-server");
    }
};

bool have_tmux() { return system("tmux -V >/dev/null 2>&1") == 0; }

// The door under tmux with the caller on a pty named by path; its exit code
// lands in exit.code.
struct ConsoleCall {
    Install install;
    Tmux tmux;
    Caller* caller = nullptr;
    int slave = -1;
    ~ConsoleCall() {
        delete caller;
        if (slave >= 0) close(slave);
    }
    bool start(int height = 25) {
        tmux.height = height;
        int master = -1;
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        caller = new Caller(master, false);
        install.write("DOOR32.SYS", door32(1, -1));
        // a remote call has no console unless the sysop names one
        return tmux.start("cd " + install.dir + " && LANG=C.UTF-8 " + grinbox_path() + " --line=" + name +
                          " --console=tty /door:DOOR32.SYS; echo $? > exit.code");
    }
    // The exit code within ms, or -1.
    int wait_exit(int ms) {
        double end = now_seconds() + ms / 1000.0;
        while (now_seconds() < end) {
            caller->pump(20);
            std::string code = read_file(install.path("exit.code"));
            if (!code.empty()) return std::atoi(code.c_str());
        }
        return -1;
    }
};

}  // namespace

class WholeVisit : public testing::TestWithParam<LineKind> {};

TEST_P(WholeVisit, TitlePageClosingAndExitZero) {
    LineKind kind = GetParam();
    Call call;
    start_call(call, kind);
    Caller& caller = *call.caller;
    ASSERT_TRUE(caller.wait_for(TITLE_PROMPT, 5000)) << caller.text();
    EXPECT_EQ(caller.row(1), TITLE);
    EXPECT_EQ(caller.row(2), "Door Version: 1.2");
    if (kind == LineKind::SOCKET) caller.send(WILL_NAWS + WILL_NAWS);  // asked twice, refused once

    ASSERT_TRUE(to_first_page(caller, enter_for(kind))) << caller.text();
    EXPECT_EQ(caller.row(1), FIRST_TOPIC);
    EXPECT_NE(caller.row(24).find(PAGE_PROMPT), std::string::npos);
    EXPECT_NE(caller.text().find("A horse walks into a bar."), std::string::npos);

    caller.send("\x1b");
    ASSERT_TRUE(caller.wait_for(EXIT_PROMPT, 5000)) << caller.text();
    EXPECT_NE(caller.row(4).find(CLOSING), std::string::npos);
    EXPECT_NE(caller.row(2).find("this session."), std::string::npos);
    caller.pump(800);  // keys during the closing pause are discarded
    caller.send(kind == LineKind::SOCKET ? "\r" + std::string(1, '\0') : "\r");
    EXPECT_EQ(call.door.wait_exit(5000, &caller), 0);
    EXPECT_TRUE(call.install.exists("grinbox.ptr"));

    if (kind == LineKind::SOCKET) {
        EXPECT_NE(caller.decoded.find("bar.\xFF"), std::string::npos);
        EXPECT_NE(caller.raw.find("bar.\xFF\xFF"), std::string::npos);
        EXPECT_EQ(count_of(caller.raw, DONT_NAWS), 1u);
        EXPECT_EQ(count_of(caller.raw, IAC) - 2 * count_of(caller.raw, IAC + IAC), 1u)
            << "nothing negotiated but the one refusal";
    } else if (kind == LineKind::TCP) {
        EXPECT_NE(caller.raw.find("bar.\xFF"), std::string::npos);
        EXPECT_EQ(caller.raw.find("bar.\xFF\xFF"), std::string::npos) << "no telnet: 0xFF goes out alone";
    } else if (kind == LineKind::STDIO_PTY) {
        // a BBS's relay could take it for telnet: a blank, which looks the same in CP437
        EXPECT_NE(caller.decoded.find("bar. "), std::string::npos);
        EXPECT_EQ(caller.raw.find('\xFF'), std::string::npos);
        EXPECT_TRUE(call.modes_restored());
    } else {
        EXPECT_NE(caller.decoded.find("bar.\xFF"), std::string::npos);
        EXPECT_TRUE(call.modes_restored());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, WholeVisit,
                         testing::Values(LineKind::STDIO_PTY, LineKind::SOCKET, LineKind::PTY_DEVICE, LineKind::TCP),
                         [](const testing::TestParamInfo<LineKind>& p) {
                             switch (p.param) {
                             case LineKind::STDIO_PTY: return std::string("StdioPty");
                             case LineKind::SOCKET: return std::string("TelnetSocket");
                             case LineKind::TCP: return std::string("ConnectedToTheBbs");
                             default: return std::string("PtyDevice");
                             }
                         });

TEST(ConnectedLine, RefusedIsAMessageForTheSysopAndExitZero) {
    Install install;
    int port = 0;
    int listener = loopback_listener(port);
    ASSERT_GE(listener, 0);
    close(listener);  // the BBS gave up listening
    install.write("DOOR32.SYS", door32(2, -1));
    int devnull = open("/dev/null", O_RDWR);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    Door door;
    const std::string target = "tcp:127.0.0.1:" + std::to_string(port);
    start_door(door, install.dir, {"--line=" + target, "/door:DOOR32.SYS"}, {{0, devnull}, {1, devnull}, {2, err[1]}},
               {}, false);
    close(err[1]);
    close(devnull);
    EXPECT_EQ(door.wait_exit(3000), 0);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, size_t(n));
    close(err[0]);
    EXPECT_EQ(message, "grinbox: the caller's line " + target + " cannot be connected: Connection refused\n");
    EXPECT_FALSE(install.exists("grinbox.ptr")) << "nothing else happens";
}

// A caller on an ordinary terminal: it is asked whether it shows UTF-8 and
// answers; its arrow keys are keys, not an ESC; a bare LF is Enter.
struct TerminalCase {
    const char* name;
    LineKind kind;
    bool utf8;
    bool answers;
    std::string prompt;  // the bytes of the closing screen's exit prompt
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TodaysTerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(TodaysTerminal, KeysAndCharsetAsTheTerminalHasThem) {
    const TerminalCase& c = GetParam();
    Call call;
    start_call(call, c.kind, {}, c.utf8, c.answers);
    Caller& caller = *call.caller;
    ASSERT_TRUE(caller.wait_for(TITLE_PROMPT, 5000)) << caller.text();
    ASSERT_TRUE(to_first_page(caller, "\n")) << caller.text();
    caller.send("\x1b[B\x1b[6~\x1bOP");  // Down, PgDn, F1: ignored
    caller.pump(600);
    EXPECT_EQ(caller.text().find(EXIT_PROMPT), std::string::npos);
    EXPECT_NE(caller.row(24).find(PAGE_PROMPT), std::string::npos);
    caller.send("\x1b");
    ASSERT_TRUE(caller.wait_for(EXIT_PROMPT, 5000)) << caller.text();
    EXPECT_NE(caller.decoded.find(c.prompt), std::string::npos)
        << testing::PrintToString(caller.decoded.substr(caller.decoded.size() > 200 ? caller.decoded.size() - 200 : 0));
    caller.pump(800);
    caller.send("\n");
    EXPECT_EQ(call.door.wait_exit(5000, &caller), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminals, TodaysTerminal,
    testing::Values(
        TerminalCase{"Utf8OnStdio", LineKind::STDIO_PTY, true, true, "Hit Enter key \u25C4\u2500\u2518 to exit."},
        TerminalCase{"Cp437OnStdio", LineKind::STDIO_PTY, false, true, "Hit Enter key \x11\xC4\xD9 to exit."},
        TerminalCase{"Utf8OnTelnet", LineKind::SOCKET, true, true, "Hit Enter key \u25C4\u2500\u2518 to exit."},
        TerminalCase{"SilentTerminal", LineKind::SOCKET, true, false, "Hit Enter key \x11\xC4\xD9 to exit."}),
    [](const testing::TestParamInfo<TerminalCase>& p) { return std::string(p.param.name); });
// clang-format on

// A client that writes a byte at a time (or a slow link) sends an escape
// sequence's ESC alone and the rest a little later: still one key, at the
// title, at a page and in the charset answer; ESC alone is ESC once its
// window has passed.
class SplitKeys : public testing::TestWithParam<LineKind> {};

TEST_P(SplitKeys, AreOneKeyAndEscAloneIsEsc) {
    Call call;
    start_call(call, GetParam(), {}, true);
    Caller& caller = *call.caller;
    caller.split_answer_ms = 20;
    ASSERT_TRUE(caller.wait_for(TITLE_PROMPT, 5000)) << caller.text();
    // a gap the test could not keep under the window (a machine too busy to
    // wake this process in time) proves nothing either way
    double longest_gap = 0;
    auto split_arrows = [&] {
        for (int gap_ms : {1, 20, 45}) {
            caller.send("\x1b");
            const double sent = now_seconds();
            usleep(useconds_t(gap_ms) * 1000);
            caller.send("[B");
            longest_gap = std::max(longest_gap, now_seconds() - sent);
            caller.pump(150);
        }
        caller.pump(300);
        return caller.text().find(EXIT_PROMPT) == std::string::npos;
    };
    const bool title_held = split_arrows();
    if (longest_gap >= 0.049) GTEST_SKIP() << "could not keep a gap under 49 ms: " << longest_gap;
    EXPECT_TRUE(title_held) << "an arrow at the title ended the call";
    caller.send(enter_for(GetParam()));
    ASSERT_TRUE(caller.wait_for(PAGE_PROMPT, 5000)) << caller.text();
    const bool page_held = split_arrows();
    if (longest_gap >= 0.049) GTEST_SKIP() << "could not keep a gap under 49 ms: " << longest_gap;
    EXPECT_TRUE(page_held) << "an arrow at a page ended the reading";
    // a CR LF split the same way is one Enter; a LF typed later is one more
    const size_t pages = count_of(caller.decoded, PAGE_PROMPT);
    caller.send("\r");
    usleep(20000);
    caller.send("\n");
    caller.pump(600);
    EXPECT_EQ(count_of(caller.decoded, PAGE_PROMPT), pages + 1);
    caller.send("\n");
    caller.pump(600);
    EXPECT_EQ(count_of(caller.decoded, PAGE_PROMPT), pages + 2);
    const double sent = now_seconds();
    caller.send("\x1b");
    ASSERT_TRUE(caller.wait_for(EXIT_PROMPT, 5000)) << caller.text();
    EXPECT_GE(now_seconds() - sent, 0.045) << "ESC decided before its window passed";
    // the split answer found UTF-8
    EXPECT_NE(caller.decoded.find("Hit Enter key \u25C4\u2500\u2518 to exit."), std::string::npos);
    caller.pump(800);  // the closing screen's pause before it takes a key
    caller.send(enter_for(GetParam()));
    EXPECT_EQ(call.door.wait_exit(5000, &caller), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitKeys, testing::Values(LineKind::STDIO_PTY, LineKind::SOCKET));

struct EndCase {
    const char* name;
    LineKind kind;
    int signal;  // 0: the caller closes the line
    double within;
    bool at_closing_screen = false;  // else at the title screen's key wait
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CallEndsAtKeyWait : public testing::TestWithParam<EndCase> {};

TEST_P(CallEndsAtKeyWait, PromptlyWithExitZeroAndTheLineRestored) {
    const EndCase& c = GetParam();
    Call call;
    start_call(call, c.kind);
    ASSERT_TRUE(call.caller->wait_for(TITLE_PROMPT, 5000));
    if (c.at_closing_screen) {
        call.caller->send("\x1b");
        ASSERT_TRUE(call.caller->wait_for(EXIT_PROMPT, 5000));
    }
    double start = now_seconds();
    if (c.signal != 0) {
        kill(call.door.pid, c.signal);
    } else {
        close(call.caller->fd);
        call.caller->fd = -1;
        call.caller->closed = true;
    }
    int code = call.door.wait_exit(8000, call.caller->closed ? nullptr : call.caller);
    double took = now_seconds() - start;
    EXPECT_EQ(code, 0);
    EXPECT_LT(took, c.within);
    if (call.pty_slave >= 0) {
        EXPECT_TRUE(call.modes_restored());
    }
}

// The lost-carrier pause is 18 ticks (about a second); an end request has
// none. The closing screen's "any key" has no carrier watch: the backend ends
// a call whose line has been gone for 5 s.
INSTANTIATE_TEST_SUITE_P(Ends, CallEndsAtKeyWait,
                         testing::Values(EndCase{"HangUpSignalOnStdio", LineKind::STDIO_PTY, SIGHUP, 2.0},
                                         EndCase{"CallerClosesSocket", LineKind::SOCKET, 0, 2.0},
                                         EndCase{"TerminateOnPtyDevice", LineKind::PTY_DEVICE, SIGTERM, 1.0},
                                         EndCase{"CallerGoneAtTheClosingScreen", LineKind::SOCKET, 0, 7.0, true},
                                         EndCase{"HangUpAtTheClosingScreen", LineKind::STDIO_PTY, SIGHUP, 7.0, true}),
                         [](const testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST(SysopConsole, MirrorsTheCallerAndShowsTheStatusArea) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ConsoleCall call;
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.caller->wait_for(TITLE_PROMPT, 5000));
    ASSERT_TRUE(call.tmux.wait_for(TITLE_PROMPT, 5000));
    call.caller->pump(300);
    std::vector<std::string> pane = call.tmux.rows();
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(pane[size_t(r - 1)], call.caller->row(r)) << "row " << r;
    const std::string& status = pane[24];
    ASSERT_GE(status.size(), 75u) << status;
    EXPECT_EQ(status.substr(1, 12), "Guest Caller");
    EXPECT_EQ(status.substr(41, 10), "38400 Baud");
    EXPECT_EQ(status.substr(71, 3), " 30");
    EXPECT_EQ(status.substr(74, 4), " min");
    EXPECT_EQ(pane[23].substr(0, 15), " Gatewise v2.63");
    EXPECT_EQ(pane[23].substr(73, 6), " (DOS)");
    call.caller->send("\x1b");
    ASSERT_TRUE(call.caller->wait_for(CLOSING, 5000));
    call.caller->pump(800);
    call.caller->send("\r");
    EXPECT_EQ(call.wait_exit(5000), 0);
}

// A default 80x24 terminal: the window's 23 rows, then the status row; no banner.
TEST(SysopConsole, At80x24ShowsTheWindowAndTheStatusRow) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ConsoleCall call;
    ASSERT_TRUE(call.start(24));
    ASSERT_TRUE(call.caller->wait_for(TITLE_PROMPT, 5000));
    ASSERT_TRUE(call.tmux.wait_for(TITLE_PROMPT, 5000));
    call.caller->pump(300);
    std::vector<std::string> pane = call.tmux.rows();
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(pane[size_t(r - 1)], call.caller->row(r)) << "row " << r;
    const std::string& status = pane[23];
    ASSERT_GE(status.size(), 75u) << status;
    EXPECT_EQ(status.substr(1, 12), "Guest Caller");
    EXPECT_EQ(status.substr(71, 3), " 30");
    for (const std::string& row : pane) EXPECT_EQ(row.find("Gatewise"), std::string::npos) << row;
    call.tmux.keys("F1");  // the sysop's keys work at this size
    ASSERT_TRUE(call.caller->wait_for(CLOSING, 5000));
    call.caller->pump(800);
    call.caller->send("\r");
    EXPECT_EQ(call.wait_exit(5000), 0);
}

struct ConsoleKeyCase {
    const char* name;
    const char* tmux_keys;  // pressed by the sysop; empty: the caller sends ESC x
    bool closing_screen;    // the call goes through the closing screen
};

void PrintTo(const ConsoleKeyCase& c, std::ostream* os) { *os << c.name; }

class SysopKeys : public testing::TestWithParam<ConsoleKeyCase> {};

TEST_P(SysopKeys, AtAPage) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const ConsoleKeyCase& c = GetParam();
    ConsoleCall call;
    ASSERT_TRUE(call.start());
    Caller& caller = *call.caller;
    ASSERT_TRUE(caller.wait_for(TITLE_PROMPT, 5000));
    ASSERT_TRUE(to_first_page(caller, "\r")) << caller.text();
    if (*c.tmux_keys)
        call.tmux.keys(c.tmux_keys);
    else
        caller.send("\x1bx");
    if (c.closing_screen) {
        ASSERT_TRUE(caller.wait_for(EXIT_PROMPT, 5000)) << caller.text();
        EXPECT_EQ(call.wait_exit(1500), -1) << "the door waits for the caller's key";
        caller.send("\r");
        EXPECT_EQ(call.wait_exit(5000), 0);
        EXPECT_TRUE(call.install.exists("grinbox.ptr"));
    } else {
        EXPECT_EQ(call.wait_exit(3000), 0);
        EXPECT_EQ(caller.text().find(EXIT_PROMPT), std::string::npos);
        EXPECT_TRUE(call.install.exists("grinbox.ptr")) << "a page was drawn: its counts are kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SysopKeys,
                         testing::Values(ConsoleKeyCase{"F1ClosingScreen", "F1", true},
                                         ConsoleKeyCase{"AltXBackToTheBbs", "M-x", false},
                                         ConsoleKeyCase{"CallerEscXIsNoAltX", "", true}),
                         [](const testing::TestParamInfo<ConsoleKeyCase>& p) { return std::string(p.param.name); });

// The sysop's shell on a console named by path, a terminal whose own
// session runs a program of its own (here sleep): Ctrl-C in the shell ends
// the shell's command, never that program, and the door takes the console
// back when the shell exits.
TEST(SysopShell, OnANamedConsoleCtrlCReachesTheShellsCommand) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    Install install;
    install.write("DOOR32.SYS", door32(1, -1));
    Tmux tmux;
    ASSERT_TRUE(tmux.start("tty > " + install.path("console.tty") + "; echo $$ > " + install.path("console.pid") +
                           "; exec sleep 600"));
    std::string console, sleeper;
    for (int i = 0; i < 100 && (console.empty() || sleeper.empty()); ++i, usleep(20000)) {
        console = read_file(install.path("console.tty"));
        sleeper = read_file(install.path("console.pid"));
    }
    while (!console.empty() && console.back() == '\n') console.pop_back();
    ASSERT_EQ(console.rfind("/dev/", 0), 0u) << console;
    const pid_t sleep_pid = std::atoi(sleeper.c_str());
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    Caller caller(master);
    Door door;
    start_door(door, install.dir, {std::string("--line=") + name, "--console=" + console, "/door:DOOR32.SYS"},
               {{0, slave}, {1, slave}, {2, slave}}, {"SHELL=/bin/sh", "PS1=sysop-shell> "}, true);
    close(slave);
    ASSERT_TRUE(caller.wait_for(TITLE_PROMPT, 5000)) << caller.text();
    ASSERT_TRUE(tmux.wait_for(TITLE_PROMPT, 5000));
    tmux.keys("M-j");
    ASSERT_TRUE(tmux.wait_for("sysop-shell>", 5000));
    tmux.keys("'sleep 300' Enter");
    usleep(300000);
    tmux.keys("C-c");
    tmux.keys("'echo shell-$((6*7))' Enter");
    EXPECT_TRUE(tmux.wait_for("shell-42", 5000)) << "the shell is gone or still in its command";
    EXPECT_EQ(kill(sleep_pid, 0), 0) << "Ctrl-C reached the console's own program";
    tmux.keys("'exit' Enter");
    EXPECT_TRUE(tmux.wait_for("The Sysop has Returned from DOS", 5000)) << "the door did not take the console back";
    caller.send("\x1b");
    ASSERT_TRUE(caller.wait_for(CLOSING, 5000)) << caller.text();
    caller.pump(800);
    caller.send("\r");
    EXPECT_EQ(door.wait_exit(5000, &caller), 0);
}

// The caller never reaches the sysop's console or shell. Each case starts the
// door as a BBS does: the caller's pty as its controlling terminal, no
// GRINBOX_CONSOLE. The caller then tries the shell (ESC j is Alt-J on a
// terminal) and a command whose output only a shell could give.
namespace {

const char* const CONSOLE_TEXTS[] = {" Gatewise v2.63", "Local Mode", "grinbox needs an 80x", "Jane Caller",
                                     "Guest Caller"};
const std::string SHELL_TRY = "\x1bj";
const std::string SHELL_COMMAND = "echo SHELL-MARK-$((6*7))\r";
const std::string SHELL_MARK = "SHELL-MARK-42";

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> kids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = read_file("/proc/" + name + "/stat");
        size_t close_paren = stat.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(stat.substr(close_paren + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) kids.push_back(pid_t(std::stoi(name)));
    }
    return kids;
}

std::string door_sys_for(const std::string& port) {
    const char* lines[] = {"38400", "8",   "1",  "38400", "Y", "Y",    "Y",    "Y",  "JANE CALLER", "Town",
                           "555",   "555", "pw", "10",    "5", "2026", "3600", "30", "GR"};
    std::string s = port + "\r\n";
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

std::string lines_of(int count, const std::vector<std::pair<int, std::string>>& set) {
    std::string s;
    for (int n = 1; n <= count; ++n) {
        std::string v = "x";
        for (const auto& [at, value] : set)
            if (at == n) v = value;
        s += v + "\r\n";
    }
    return s;
}

enum class Leak { STDIO_LINE, DEAD_LINE, DOOR32_SOCKET };

struct LeakCase {
    const char* name;
    Leak kind;
    std::string drop_name;  // empty: none
    std::string drop;
    std::vector<std::string> args;  // before /door:
    std::vector<std::string> env;
    std::string door_switch;     // the /door: argument
    bool remote_prompt = false;  // the page prompt of a remote call is checked
    // the caller's terminal: at 25 rows a console there would paint all of
    // itself, at 24 all but the banner
    unsigned short rows = 25;
};

void PrintTo(const LeakCase& c, std::ostream* os) { *os << c.name; }

// Nothing of the console on what the caller's terminal received or shows.
void expect_no_console(const Caller& c, const std::string& where) {
    for (const char* text : CONSOLE_TEXTS) {
        EXPECT_EQ(c.decoded.find(text), std::string::npos) << where << " got " << text;
        EXPECT_EQ(c.text().find(text), std::string::npos) << where << " shows " << text;
    }
}

// The shell tried through the bytes the caller controls: no shell output and
// no shell process under the door.
void expect_no_shell(Door& door, Caller& through, std::vector<Caller*> watching) {
    through.send(SHELL_TRY);
    through.pump(400);
    through.send(SHELL_COMMAND);
    for (int i = 0; i < 8; ++i) {
        for (Caller* c : watching) c->pump(100);
        EXPECT_TRUE(children_of(door.pid).empty()) << "a process runs under the door";
    }
    for (Caller* c : watching) EXPECT_EQ(c->decoded.find(SHELL_MARK), std::string::npos) << c->decoded;
}

}  // namespace

class CallerNeverReachesTheConsole : public testing::TestWithParam<LeakCase> {};

TEST_P(CallerNeverReachesTheConsole, NorTheShell) {
    const LeakCase& c = GetParam();
    Install install;
    if (!c.drop_name.empty()) install.write(c.drop_name, c.drop);
    int master = -1, slave = -1;
    char name[128];
    winsize ws = {c.rows, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, &ws), 0);
    termios modes_before{};
    tcgetattr(slave, &modes_before);
    Caller pty_caller(master, false);  // the caller's pty: on the line, or relayed by the BBS
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (size_t at = a.find("PTY"); at != std::string::npos) a.replace(at, 3, name);
    args.push_back(c.door_switch);
    Door door;
    int sv[2] = {-1, -1};
    std::vector<std::pair<int, int>> fds = {{0, slave}, {1, slave}, {2, slave}};
    if (c.kind == Leak::DOOR32_SOCKET) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        fds.push_back({5, sv[0]});
    }
    start_door(door, install.dir, args, fds, c.env, true);
    if (sv[0] >= 0) close(sv[0]);

    if (c.kind == Leak::DEAD_LINE) {
        EXPECT_EQ(door.wait_exit(3000, &pty_caller), 0) << "the run ends at once";
        pty_caller.pump(200);
        EXPECT_EQ(pty_caller.raw, "") << "nothing at all reached stdio's terminal";
        // and the sysop has it in the door's log, with the call's record
        const std::string log = read_file(install.dir + "/grinbox.log");
        EXPECT_NE(log.find("the caller's line "), std::string::npos) << log;
        std::vector<RecordField> record;
        const size_t call = log.find(" call version=");
        ASSERT_NE(call, std::string::npos) << log;
        ASSERT_TRUE(read_call_record(log.substr(call + 1, log.find('\n', call) - call - 1), record)) << log;
        std::string ended, exit;
        for (const RecordField& f : record) {
            if (f.name == "ended") ended = f.value;
            if (f.name == "exit") exit = f.value;
        }
        EXPECT_EQ(ended + " " + exit, "line-error 0") << log;
        close(slave);
        return;
    }

    if (c.kind == Leak::DOOR32_SOCKET) {
        // Magicka: the caller on the socket of DOOR32.SYS line 2, stdin the BBS's pty
        Caller socket_caller(sv[1], true);
        ASSERT_TRUE(socket_caller.wait_for(TITLE_PROMPT, 5000)) << socket_caller.text();
        pty_caller.pump(300);
        expect_no_console(pty_caller, "the BBS's pty");
        expect_no_shell(door, pty_caller, {&pty_caller, &socket_caller});
        expect_no_console(pty_caller, "the BBS's pty");
        sv[1] = -1;  // the caller closes it
    } else {
        ASSERT_TRUE(pty_caller.wait_for(TITLE_PROMPT, 5000)) << pty_caller.text();
        expect_no_console(pty_caller, "at the title");
        if (c.remote_prompt) {
            ASSERT_TRUE(to_first_page(pty_caller, "\r")) << pty_caller.text();
            EXPECT_NE(pty_caller.row(24).find(PAGE_PROMPT), std::string::npos) << "a remote call's prompt";
            expect_no_console(pty_caller, "at a page");
        }
        expect_no_shell(door, pty_caller, {&pty_caller});
        expect_no_console(pty_caller, "after the shell keys");
    }
    kill(door.pid, SIGTERM);
    EXPECT_EQ(door.wait_exit(3000, &pty_caller), 0);
    termios modes_after{};
    tcgetattr(slave, &modes_after);
    EXPECT_TRUE(same_modes(modes_before, modes_after));
    close(slave);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CallerNeverReachesTheConsole,
    testing::Values(
        LeakCase{"StdioDoorSysCom0", Leak::STDIO_LINE, "DOOR.SYS", door_sys_for("COM0:"), {"--line=stdio"}, {},
                 "/door:DOOR.SYS", true},
        LeakCase{"StdioDorinfoCom0", Leak::STDIO_LINE, "DORINFO1.DEF",
                 lines_of(12, {{4, "COM0"}, {5, "38400"}, {7, "JANE"}, {8, "CALLER"}, {10, "1"}, {12, "30"}}),
                 {"--line=stdio"}, {}, "/door:DORINFO1.DEF", true},
        LeakCase{"StdioChainTxtPort0", Leak::STDIO_LINE, "CHAIN.TXT",
                 lines_of(21, {{3, "JANE CALLER"}, {14, "1"}, {16, "1800"}, {20, "38400"}, {21, "0"}}),
                 {"--line=stdio"}, {}, "/door:CHAIN.TXT", true},
        LeakCase{"StdioEmptyDoorSwitch", Leak::STDIO_LINE, "", "", {"--line=stdio"}, {}, "/door:", true},
        LeakCase{"ConsoleNamedTtyOnAStdioLine", Leak::STDIO_LINE, "DOOR.SYS", door_sys_for("COM1:"),
                 {"--line=stdio", "--console=tty"}, {}, "/door:DOOR.SYS"},
        LeakCase{"ConsoleNamingTheCallersPty", Leak::STDIO_LINE, "DOOR.SYS", door_sys_for("COM1:"),
                 {"--line=stdio", "--console=PTY"}, {}, "/door:DOOR.SYS"},
        LeakCase{"ConsoleThroughProcOnADeviceLine", Leak::STDIO_LINE, "DOOR.SYS", door_sys_for("COM1:"),
                 {"--line=PTY", "--console=/proc/self/fd/0"}, {}, "/door:DOOR.SYS"},
        LeakCase{"LineThatIsNotThere", Leak::DEAD_LINE, "DOOR.SYS", door_sys_for("COM1:"), {},
                 {"GRINBOX_LINE=/dev/does-not-exist"}, "/door:DOOR.SYS"},
        LeakCase{"LineNotATerminal", Leak::DEAD_LINE, "DOOR.SYS", door_sys_for("COM0:"), {"--line=/dev/null"}, {},
                 "/door:DOOR.SYS"},
        LeakCase{"LineDescriptorNotOpen", Leak::DEAD_LINE, "DOOR.SYS", door_sys_for("COM1:"), {"--line=fd:9"}, {},
                 "/door:DOOR.SYS"},
        // the message has nowhere safe to go but the log and syslog
        LeakCase{"LineNotThereWithTheConsoleOnStdio", Leak::DEAD_LINE, "DOOR.SYS", door_sys_for("COM1:"),
                 {"--line=/dev/does-not-exist", "--console=/proc/self/fd/0"}, {}, "/door:DOOR.SYS"},
        LeakCase{"Door32SocketWhileStdinIsTheBbsPty", Leak::DOOR32_SOCKET, "DOOR32.SYS", door32(2, 5), {}, {},
                 "/door:DOOR32.SYS", false, 24}),
    [](const testing::TestParamInfo<LeakCase>& p) { return std::string(p.param.name); });
// clang-format on
