// The Linux backend on real descriptors: a pty pair, a socket pair, the
// clock, the telnet codec and the console key decoder.
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback.h"
#include "platform/call_end.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/posix/posix.h"
#include "platform/posix/tcp_line.h"
#include "platform/posix/telnet_codec.h"
#include "platform/serial.h"
#include "platform/session.h"
#include "platform/video.h"

namespace {

// The machine of the tests: one session for them all, made before any test
// sets its launch settings (the session reads them from the environment).
Machine& machine() {
    static PlatformSession session;
    static Machine m = session.machine();
    return m;
}
MachineParts& parts() { return parts_of(machine()); }
CallerLine& line() { return machine().line; }
SysopConsole& console() { return machine().console; }

// Everything the peer can read within ms milliseconds.
std::string read_for(int fd, int ms) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

void write_str(int fd, const std::string& s) { ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size())); }

// What the door reads from the line within ms milliseconds, waiting as the door does.
std::string door_reads(int ms) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (std::string_view in; !(in = serial_input(line())).empty(); serial_consume(line(), in.size())) got += in;
        wait_for_events(parts(), 20);
    }
    return got;
}

void open_line(const std::string& setting) {
    machine();  // the session first: it reads the environment
    parts().settings = PosixSettings{};
    parts().settings.line = parse_named_line(setting);
    parts().settings.console = "none";
    serial_open(line(), 1, LineHandshake::RTS_CTS);
}

const std::string IAC = "\xFF";

}  // namespace

TEST(PosixLine, PtyDeviceRawBothWaysAndRestoredOnClose) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    open_line(name);
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));

    write_str(master, "hi\r\xFF");
    EXPECT_EQ(door_reads(150), "hi\r\xFF");
    serial_send(line(), "page\r\n\x1b[0m\xB0");
    wait_for_events(parts(), 0);
    EXPECT_EQ(read_for(master, 150), "page\r\n\x1b[0m\xB0");
    EXPECT_EQ(serial_carrier_lost(line()), 0);
    serial_set_dtr(line(), 0);  // a pty has no modem lines: harmless
    serial_set_dtr(line(), 1);

    serial_close(line());
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
    close(slave);
    close(master);
}

// A pty line whose caller has hung up, once the line has seen it go (at
// most 2 s).
void open_line_the_caller_left() {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    open_line(name);
    close(master);
    auto start = std::chrono::steady_clock::now();
    while (!serial_carrier_lost(line()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        wait_for_events(parts(), 100);
}

TEST(PosixLine, PtyHangUpIsLostCarrier) {
    open_line_the_caller_left();
    EXPECT_EQ(serial_carrier_lost(line()), 1);
    serial_send(line(), "dropped");  // nowhere to go, and no hang
    serial_close(line());
}

// The sleeps this process has taken so far (each wake-up ends one).
long voluntary_switches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

TEST(PosixLine, ThePauseAfterALostCarrierSleepsToItsEnd) {
    open_line_the_caller_left();
    ASSERT_EQ(serial_carrier_lost(line()), 1);
    const long before = voluntary_switches();
    const int32_t t0 = tick_count(parts().clock);
    wait_ticks(machine(), 18);  // the door's lost-carrier pause
    EXPECT_GE((tick_count(parts().clock) - t0 + BIOS_DAY_TICKS) % BIOS_DAY_TICKS, 18);
    // one sleep, not one a tick (a busy machine may add a few)
    EXPECT_LT(voluntary_switches() - before, 6);
    serial_close(line());
}

TEST(PosixLine, SocketTelnetStripsCommandsDoublesIacAndRefusesOnce) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    machine();  // the session first: it reads the environment
    parts().settings = PosixSettings{};
    parts().settings.console = "none";
    parts().settings.telnet = "auto";
    serial_set_door32_hint(line(), 2, sv[0], "Test BBS");
    serial_open(line(), 1, LineHandshake::RTS_CTS);

    // data with a doubled 0xFF, a subnegotiation, a request, Enter as CR LF and CR NUL
    write_str(sv[1], "a" + IAC + IAC + "b" + IAC + "\xFA\x18\x00xterm" + IAC + "\xF0" + "\r\n" + IAC + "\xFD\x06" +
                         "c\r" + std::string(1, '\0') + "d" + IAC + "\xFD\x06" + IAC + "\xFD\x01" + IAC + "\xFB\x03");
    // CR LF and CR NUL go on whole: the key decoder takes each as one Enter
    EXPECT_EQ(door_reads(200),
              "a\xFF"
              "b\r\nc\r" +
                  std::string(1, '\0') + "d");
    // WONT TIMING-MARK, once; DO ECHO and WILL SGA only confirm the BBS's character mode
    EXPECT_EQ(read_for(sv[1], 100), IAC + "\xFC\x06");

    serial_send(line(), "x\xFFy");
    wait_for_events(parts(), 0);
    EXPECT_EQ(read_for(sv[1], 100), "x" + IAC + IAC + "y");

    serial_set_dtr(line(), 0);  // the hang-up shuts the socket down
    EXPECT_EQ(read_for(sv[1], 200), "");
    char c;
    EXPECT_EQ(read(sv[1], &c, 1), 0);
    EXPECT_EQ(serial_carrier_lost(line()), 1);
    serial_close(line());
    close(sv[0]);
    close(sv[1]);
    serial_set_door32_hint(line(), -1, -1, "");
}

TEST(PosixLine, SynchronetHandleBytesAsTheyAreAndTheCharsetSetting) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    machine();  // the session first: it reads the environment
    parts().settings = PosixSettings{};
    parts().settings.console = "none";
    parts().settings.telnet = "auto";
    parts().settings.charset = "utf8";
    serial_set_door32_hint(line(), 2, sv[0], "Synchronet BBS 3.19");
    serial_open(line(), 1, LineHandshake::RTS_CTS);
    write_str(sv[1], IAC + "x");  // no telnet here: the BBS filtered it
    EXPECT_EQ(door_reads(150), IAC + "x");
    serial_send(line(),
                "\xC4\xB0"
                "A");  // the door makes its UTF-8 itself
    wait_for_events(parts(), 0);
    EXPECT_EQ(read_for(sv[1], 100),
              "\xC4\xB0"
              "A");
    EXPECT_EQ(serial_charset_setting(line()), "utf8");
    EXPECT_TRUE(serial_is_interactive(line()));
    close(sv[1]);  // the caller goes: read 0
    door_reads(100);
    EXPECT_EQ(serial_carrier_lost(line()), 1);
    serial_close(line());
    close(sv[0]);
    serial_set_door32_hint(line(), -1, -1, "");
}

// A TCP socket the BBS hands over: its small writes unheld and the link's
// round trip known during the call, and the BBS's setting back after it.
TEST(PosixLine, InheritedTcpSocketSendsWithoutDelayAndIsLeftAsFound) {
    int port = 0;
    const int listener = loopback_listener(port);
    ASSERT_GE(listener, 0);
    const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int bbs_socket = accept(listener, nullptr, nullptr);
    ASSERT_GE(bbs_socket, 0);
    auto nodelay = [&] {
        int on = -1;
        socklen_t len = sizeof on;
        getsockopt(bbs_socket, IPPROTO_TCP, TCP_NODELAY, &on, &len);
        return on;
    };
    ASSERT_EQ(nodelay(), 0);
    machine();
    parts().settings = PosixSettings{};
    parts().settings.console = "none";
    parts().settings.telnet = "off";
    serial_set_door32_hint(line(), 2, bbs_socket, "Test BBS");
    serial_open(line(), 1, LineHandshake::NONE);
    EXPECT_NE(nodelay(), 0);
    write_str(caller, "x");
    EXPECT_EQ(door_reads(100), "x");  // acknowledged at once after the read
    EXPECT_GE(serial_round_trip_ms(line()), 1);
    EXPECT_LT(serial_round_trip_ms(line()), 1000);
    serial_close(line());
    EXPECT_EQ(nodelay(), 0);
    // a socket that is not TCP has no such measure
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    serial_set_door32_hint(line(), 2, sv[0], "Test BBS");
    serial_open(line(), 1, LineHandshake::NONE);
    EXPECT_EQ(serial_round_trip_ms(line()), -1);
    serial_close(line());
    serial_set_door32_hint(line(), -1, -1, "");
    for (int fd : {sv[0], sv[1], caller, bbs_socket, listener}) close(fd);
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int stuck_calls = 0;

TEST(PosixLine, CallerWhoStopsReadingIsLostAfterTheTimeLeft) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    open_line("fd:" + std::to_string(sv[0]));
    serial_time_left(line(), 1);
    stuck_calls = 0;
    serial_set_stuck_handler(
        line(),
        [](void*) -> int32_t {
            ++stuck_calls;
            return -1;
        },
        nullptr);
    std::string block(64 * 1024, 'j');
    auto start = std::chrono::steady_clock::now();
    double cpu_before = cpu_seconds();
    for (int i = 0; i < 64 && !serial_carrier_lost(line()); ++i) serial_send(line(), block);
    double secs = seconds_since(start);
    double cpu = cpu_seconds() - cpu_before;
    EXPECT_EQ(serial_carrier_lost(line()), 1);
    EXPECT_GE(secs, 0.9) << "it waited for the caller's time left";
    EXPECT_LT(secs, 10.0);
    EXPECT_LT(cpu, 0.5) << "it slept while the line was full, for " << secs << " s";
    EXPECT_GE(stuck_calls, 1) << "the door had its turn while the line was full";
    serial_set_stuck_handler(line(), nullptr, nullptr);
    serial_close(line());
    close(sv[0]);
    close(sv[1]);
}

// The door ends the call from its handler inside a stuck write (the sysop's
// Alt-H): what it sends then, the hang-up and the close drop what is stuck
// instead of waiting on the line again, whether they run inside the handler
// or after the ending has left it.
static bool way_back_inside = false;

static void way_back() {
    serial_send(line(), std::string(8192, 'x'));  // the closing words: dropped
    serial_set_dtr(line(), 0);
    serial_close(line());
}

TEST(PosixLine, EndingFromInsideAStuckWriteNeverWaitsAgain) {
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "the way back inside the handler" : "the way back after it");
        way_back_inside = inside;
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        open_line("fd:" + std::to_string(sv[0]));
        serial_time_left(line(), 1);  // the wait wakes at the time left, as it does for a sysop's key
        stuck_calls = 0;
        serial_set_stuck_handler(
            line(),
            [](void*) -> int32_t {
                ++stuck_calls;
                if (way_back_inside) way_back();
                throw CallEnded{0};
            },
            nullptr);
        std::string block(64 * 1024, 'j');  // the peer reads none of it
        auto start = std::chrono::steady_clock::now();
        bool ended = false;
        try {
            for (int i = 0; i < 64; ++i) serial_send(line(), block);
        } catch (const CallEnded&) {
            ended = true;
            if (!inside) way_back();
        }
        double secs = seconds_since(start);
        EXPECT_TRUE(ended);
        EXPECT_EQ(stuck_calls, 1);
        EXPECT_LT(secs, 1.8) << "the hang-up or the close waited for the stuck output";
        std::string got = read_for(sv[1], 300);
        EXPECT_EQ(got.find('x'), std::string::npos);
        char c;
        EXPECT_EQ(read(sv[1], &c, 1), 0) << "the hang-up shut the socket down";
        serial_set_stuck_handler(line(), nullptr, nullptr);
        close(sv[0]);
        close(sv[1]);
    }
}

// A line the sysop named that cannot be opened: the run ends at once, exit 0.
TEST(PosixLine, UnusableNamedLineEndsTheRun) {
    for (const char* setting : {"fd:987", "/nonexistent/tty", "/dev/null"}) {
        SCOPED_TRACE(setting);
        // the call ends, and main makes its code the exit code
        auto run = [&] {
            try {
                open_line(setting);
            } catch (const CallEnded& ended) {
                std::exit(ended.code);
            }
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "the caller's line .* the call cannot run");
    }
}


TEST(PosixLine, TcpTargets) {
    const struct {
        const char* target;
        bool ok;
        const char* host;
        const char* port;
    } cases[] = {
        {"127.0.0.1:2000", true, "127.0.0.1", "2000"},
        {"localhost:65535", true, "localhost", "65535"},
        {"[::1]:23", true, "::1", "23"},
        {"127.0.0.1:007", true, "127.0.0.1", "7"},
        {"127.0.0.1", false, "", ""},
        {":2000", false, "", ""},
        {"127.0.0.1:", false, "", ""},
        {"127.0.0.1:0", false, "", ""},
        {"127.0.0.1:65536", false, "", ""},
        {"127.0.0.1:http", false, "", ""},
        {"::1:23", false, "", ""},
        {"[::1]23", false, "", ""},
        {"127.0.0.1:-5", false, "", ""},
        {"127.0.0.1:123456", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string host, port;
        EXPECT_EQ(parse_tcp_target(c.target, host, port), c.ok) << c.target;
        if (c.ok) {
            EXPECT_EQ(host + " " + port, std::string(c.host) + " " + c.port) << c.target;
        }
    }
}

TEST(PosixLine, TcpLineConnectsWithTelnetOffAndLosesCarrierWhenTheBbsCloses) {
    int port = 0;
    int listener = loopback_listener(port);
    ASSERT_GE(listener, 0);
    open_line("tcp:127.0.0.1:" + std::to_string(port));
    int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(bbs, 0);
    serial_send(line(), "bar.\xFF");
    line_flush(line());
    EXPECT_EQ(read_for(bbs, 200), "bar.\xFF");  // no telnet: nothing doubled, nothing negotiated
    write_str(bbs, IAC + "\xFB\x1F" + "x");
    EXPECT_EQ(door_reads(200), IAC + "\xFB\x1F" + "x");
    EXPECT_EQ(serial_carrier_lost(line()), 0);
    close(bbs);
    door_reads(200);
    EXPECT_EQ(serial_carrier_lost(line()), 1);
    serial_close(line());

    // GRINBOX_TELNET=on still turns it on
    machine();  // the session first: it reads the environment
    parts().settings = PosixSettings{};
    parts().settings.line = parse_named_line("tcp:127.0.0.1:" + std::to_string(port));
    parts().settings.console = "none";
    parts().settings.telnet = "on";
    serial_open(line(), 1, LineHandshake::RTS_CTS);
    bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(bbs, 0);
    serial_send(line(), "bar.\xFF");
    line_flush(line());
    EXPECT_EQ(read_for(bbs, 200), "bar.\xFF\xFF");
    serial_close(line());
    close(bbs);
    close(listener);
}

TEST(PosixLine, TcpConnectRefusedOrMalformed) {
    int port = 0;
    int listener = loopback_listener(port);
    ASSERT_GE(listener, 0);
    close(listener);  // nobody listens there now
    std::string why;
    EXPECT_EQ(tcp_connect(parts(), "127.0.0.1:" + std::to_string(port), 2000, why), -1);
    EXPECT_EQ(why, std::strerror(ECONNREFUSED));
    EXPECT_EQ(tcp_connect(parts(), "127.0.0.1", 2000, why), -1);
    EXPECT_EQ(why, "not of the form tcp:HOST:PORT");
}

TEST(PosixClock, TicksFollowTheTimeOfDay) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    double expected = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 18.2065;
    int32_t t0 = tick_count(parts().clock);
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, BIOS_DAY_TICKS);
    double diff = std::abs(double(t0) - expected);
    EXPECT_LT(std::min(diff, double(BIOS_DAY_TICKS) - diff), 3 * 18.3);

    auto start = std::chrono::steady_clock::now();
    clock_t cpu0 = clock();
    wait_ticks(machine(), 4);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int32_t moved = (tick_count(parts().clock) - t0 + BIOS_DAY_TICKS) % BIOS_DAY_TICKS;
    EXPECT_GE(moved, 4);
    EXPECT_GE(secs, 3 / 18.2065);
    EXPECT_LT(secs, 1.0);
    // it slept: far less processor time than wall time
    EXPECT_LT(double(clock() - cpu0) / CLOCKS_PER_SEC, secs / 4);
    EXPECT_NEAR(seconds_since_midnight(parts().clock), tick_count(parts().clock) / 18.2065, 0.2);
}

TEST(PosixTelnet, FedOneByteAtATime) {
    TelnetCodec codec;
    telnet_codec_start(codec);
    std::string in = "A" + IAC + IAC + "\r" + std::string(1, '\0') + IAC + "\xFB\x18" + "\r\nB" + IAC +
                     "\xFA\x1F\x00\x50\x00\x18" + IAC + "\xF0" + "\r\r";
    for (char c : in) telnet_codec_input(codec, &c, 1);
    EXPECT_EQ(codec.data, "A\xFF\r" + std::string(1, '\0') + "\r\nB\r\r");
    EXPECT_EQ(codec.to_peer, IAC + "\xFE\x18");  // DONT TTYPE
    codec.to_peer.clear();
    telnet_codec_output(codec, "\xFF\xFF");
    EXPECT_EQ(codec.to_peer, IAC + IAC + IAC + IAC);
    telnet_codec_end(codec);
}

// A caller's subnegotiation of COMPRESS2 (ended properly or cut by another
// command) must not make the rest of the input be read as a zlib stream.
TEST(PosixTelnet, CallerCannotSwitchOnCompression) {
    const std::string sb = IAC + "\xFA\x56";
    // 29 bytes that inflate to 5000 'A's
    const std::string zlib_bomb(
        "\x78\xda\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\x6c\xeb\x5f\xca\x14\x7e\x40\x01\x00\x00\x00\x00\x6f\x03"
        "\x29\x29\xf5\xc5",
        29);
    for (const std::string& in : {sb + IAC + "\xF0" + "hi" + zlib_bomb, sb + "x" + IAC + "%hi" + zlib_bomb,
                                  IAC + IAC + "\xFA\x56hi" + zlib_bomb})
        for (size_t piece : {size_t(1), size_t(3), in.size()}) {
            TelnetCodec codec;
            telnet_codec_start(codec);
            for (size_t pos = 0; pos < in.size(); pos += piece)
                telnet_codec_input(codec, in.data() + pos, std::min(piece, in.size() - pos));
            ASSERT_GE(codec.data.size(), 2 + zlib_bomb.size()) << piece;
            EXPECT_EQ(codec.data.substr(codec.data.size() - 2 - zlib_bomb.size()), "hi" + zlib_bomb) << piece;
            telnet_codec_end(codec);
        }
}

TEST(PosixFiles, FifoInPlaceOfAFileIsRefusedWithoutHanging) {
    char dir[] = "/tmp/grinbox-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string fifo = std::string(dir) + "/grinbox.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ReadFile f;
    EXPECT_FALSE(file_open_read(f, fifo));  // would block in open() for a writer
    EXPECT_FALSE(file_exists(fifo));
    unlink(fifo.c_str());
    rmdir(dir);
}

// The console on a pty: only glyphs reach the terminal, and keys come back
// in BIOS form. One console per process, so one test holds all of it.
TEST(PosixConsole, PaintsGlyphsNeverRawBytesAndDecodesKeys) {
    int master = -1, slave = -1;
    char name[128];
    winsize ws = {25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, &ws), 0);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TERM", "xterm", 1);
    machine();  // the session first: it reads the environment
    parts().settings = PosixSettings{};
    parts().settings.console = name;
    static VideoCells cells;
    static HardwareCursor cursor;
    console_show(console(), &cells, &cursor);  // as the door does before its line and console open
    console_close(console());                  // the lines of the tests before chose none
    console_open(console());
    ASSERT_TRUE(console_is_open(console()));
    read_for(master, 200);  // curses' start-up

    // bytes a joke file or a caller could hold: ESC, BEL, 8-bit CSI, DEL
    write_screen_text(cells, std::string("A\x1b[2J\x07\x9b\x7f\xC4Z", 10), 3, 1, 0x1E);
    console_refresh(console());
    std::string out = read_for(master, 200);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_EQ(out.find('\x9b'), std::string::npos);
    EXPECT_EQ(out.find('\x7f'), std::string::npos);
    EXPECT_NE(out.find("A\u2190[2J\u2022\u00A2\u2302\u2500Z"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[33m"), std::string::npos) << "brown/yellow: " << out;
    EXPECT_NE(out.find("\x1b[44m"), std::string::npos) << "on blue: " << out;
    console_refresh(console());
    EXPECT_EQ(read_for(master, 100), "") << "nothing changed, nothing sent";

    keyboard_trap_f1(console(), true);
    write_str(master,
              "\x1bx"
              "\x1bOP"
              "q");
    for (int i = 0; i < 10 && !key_waiting(console()); ++i) wait_for_events(parts(), 20);
    EXPECT_TRUE(keyboard_f1_trapped(console()));
    ASSERT_TRUE(key_waiting(console()));
    EXPECT_TRUE(alt_key_held(console()));
    BiosKey k = read_key(console());
    EXPECT_EQ(k.ascii, 0);
    EXPECT_EQ(k.scan, SCAN_ALT_X);
    EXPECT_FALSE(alt_key_held(console()));
    EXPECT_EQ(read_key(console()).ascii, 'q');
    EXPECT_FALSE(key_waiting(console()));
    write_str(master, "\x1b");  // a lone ESC is the ESC key once nothing follows
    for (int i = 0; i < 10 && !key_waiting(console()); ++i) wait_for_events(parts(), 20);
    ASSERT_TRUE(key_waiting(console()));
    EXPECT_EQ(read_key(console()).ascii, 27);
    console_close(console());
    close(master);
    close(slave);
}
