/*
 * Runs the real door program against a simulated caller. Install makes a directory with the data
 * files, start_door forks and executes the program there on chosen descriptors, and Caller holds
 * the other end of the line. Caller::pump moves everything: it reads the line, undoes telnet and
 * feeds libvterm, whose replies go back through answer and send. wait_for and Door::wait_exit are
 * loops around it, so the screen changes only while one of these runs.
 */
#include "e2e_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {

Install::Install() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/grinbox-e2e-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) throw std::runtime_error("no temporary directory");
    dir = made;
    // Two topics, three jokes; the second joke carries a 0xFF byte (CP437's
    // no-break space), which telnet must double on the wire.
    write("grinbox.dat",
          "% sample\r\n"
          "-(ANIMAL JOKES)\r\n"
          "=Why did the chicken cross the road?\r\n"
          "To get to the other side.\r\n"
          "=A horse walks into a bar.\xFF\r\n"
          "The barman asks: why the long face?\r\n"
          "-(OFFICE JOKES)\r\n"
          "=My boss told me to have a good day.\r\n"
          "So I went home.\r\n");
    write("grinbox.hlp", "Help for grinbox.\r\n");
}

Install::~Install() {
    std::error_code ec;
    // With an error_code a failed removal is not thrown, which in a destructor would end the test
    // program.
    std::filesystem::remove_all(dir, ec);
}

void Install::write(const std::string& name, const std::string& content) const {
    std::ofstream f(path(name), std::ios::binary);
    f << content;
}

bool Install::exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }

std::string door32(int comm_type, int handle) {
    const char* rest[] = {"38400", "E2E BBS", "1", "Guest Caller", "Guest", "10", "30", "1", "1"};
    std::string s = std::to_string(comm_type) + "\r\n" + std::to_string(handle) + "\r\n";
    for (const char* line : rest) s += std::string(line) + "\r\n";
    return s;
}

namespace {
// What the terminal says back (cursor reports) goes to the door at once.
void answer(const char* bytes, size_t len, void* user) {
    Caller* caller = static_cast<Caller*>(user);
    // This runs inside vterm_input_write, so within pump, and the sleep holds up reading as well.
    // An answer such as ESC [1;1R is sent as ESC, then after the pause as [1;1R.
    if (caller->split_answer_ms >= 0 && len > 1) {
        caller->send(std::string(bytes, 1));
        usleep(useconds_t(caller->split_answer_ms) * 1000);
        caller->send(std::string(bytes + 1, len - 1));
        return;
    }
    caller->send(std::string(bytes, len));
}
}  // namespace

Caller::Caller(int fd_, bool telnet_, bool utf8, bool answers) : fd(fd_), telnet(telnet_) {
    vt = vterm_new(25, 80);
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    // libvterm keeps this address for its replies, so a Caller must stay where it was built. It
    // also owns vt and fd, which the destructor releases; a copy would release them twice.
    if (answers) vterm_output_set_callback(vt, answer, this);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
}

Caller::~Caller() {
    vterm_free(vt);
    if (fd >= 0) close(fd);
}

void Caller::send(const std::string& bytes) {
    size_t done = 0;
    // write may take fewer bytes than offered; done marks where the next try goes on.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Reads on until ms have passed, even when bytes came early, so a burst in several pieces is taken
// whole. A quiet line still returns true.
bool Caller::pump(int ms) {
    double end = now_seconds() + ms / 1000.0;
    for (;;) {
        int left = int((end - now_seconds()) * 1000);
        if (closed || left < 0) break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        // On Linux a pty's master side reports a hang-up as a read error and a socket as 0 bytes,
        // so both count as closed.
        if (n <= 0) {
            closed = true;
            break;
        }
        raw.append(buf, size_t(n));
        std::string out;
        // telnet_state is kept between calls because a read can cut a command in two. FF FB 01
        // passes states 1 and 2 and yields nothing; FF FF yields a single FF.
        for (ssize_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(buf[i]);
            // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
            switch (telnet ? telnet_state : 0) {
            case 0:
                if (telnet && c == 0xFF)
                    telnet_state = 1;
                else
                    out.push_back(char(c));
                break;
            case 1:
                if (c == 0xFF) {
                    out.push_back(char(c));
                    telnet_state = 0;
                } else if (c == 0xFA)
                    telnet_state = 3;
                else if (c >= 0xFB)
                    telnet_state = 2;
                else
                    telnet_state = 0;
                break;
            case 2: telnet_state = 0; break;
            case 3:
                if (c == 0xFF) telnet_state = 4;
                break;
            // Inside a subnegotiation only FF F0 ends it; FF with another byte goes back to state
            // 3 and is skipped.
            case 4: telnet_state = c == 0xF0 ? 0 : 3; break;
            }
        }
        decoded += out;
        vterm_input_write(vt, out.data(), out.size());
    }
    return !closed;
}

bool Caller::wait_for(const std::string& text, int ms) {
    double end = now_seconds() + ms / 1000.0;
    for (;;) {
        // The screen is searched before the clock and the closed flag are looked at, so last words
        // sent just before a hang-up still count. Rows are joined with line ends, so a text that
        // wraps onto the next row is not found.
        if (this->text().find(text) != std::string::npos) return true;
        if (now_seconds() > end || closed) return false;
        pump(50);
    }
}

std::string Caller::row(int r) const {
    std::string s;
    for (int c = 0; c < 80; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{r - 1, c}, &cell);
        uint32_t ch = cell.chars[0];
        // An empty cell reads as a blank and anything beyond ASCII as '?', so one column is always
        // one char.
        s.push_back(ch == 0 ? ' ' : ch < 0x80 ? char(ch) : '?');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Caller::text() const {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += row(r) + "\n";
    return s;
}

Door::~Door() {
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

bool Door::running() {
    // An exited child can be waited for only once, so its status is stored; -1 means not collected
    // yet.
    if (pid <= 0 || status != -1) return false;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        status = st;
        return false;
    }
    return true;
}

int Door::wait_exit(int ms, Caller* caller) {
    double end = now_seconds() + ms / 1000.0;
    // The caller's side is read while waiting, since a door blocked on a full line would never get
    // to its exit.
    while (running() && now_seconds() < end) {
        if (caller && !caller->closed)
            caller->pump(20);
        else
            usleep(20000);
    }
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void start_door(Door& door, const std::string& dir, const std::vector<std::string>& args,
                const std::vector<std::pair<int, int>>& fds, const std::vector<std::string>& env,
                bool new_session_on_fd0) {
    std::string program = grinbox_path();
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        // the wanted descriptors go above 100 first, then into place
        std::vector<std::pair<int, int>> moved;
        // Copying straight into place could overwrite a descriptor still needed: with pairs {0, 5}
        // and {5, 0}, filling 0 first would lose the parent's 0.
        for (auto [child, parent] : fds) moved.push_back({child, fcntl(parent, F_DUPFD, 100)});
        for (auto [child, temp] : moved) dup2(temp, child);
        // This also closes the copies above 100 and the caller's own end of the line; if the door
        // held that end, it would not see the caller hang up.
        for (int fd = 0; fd < 1024; ++fd) {
            bool keep = false;
            for (auto [child, temp] : moved) keep = keep || child == fd;
            if (!keep) close(fd);
        }
        if (new_session_on_fd0) {
            // Only a session leader without a terminal can take one as its controlling terminal,
            // so setsid must come before the ioctl on descriptor 0.
            setsid();
            ioctl(0, TIOCSCTTY, 0);
        }
        // _exit leaves the child without running the exit handlers or flushing the buffers it
        // inherited from the test program.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The door gets just these variables and the ones in env, so the tester's own environment
        // can't change a result.
        std::vector<std::string> env_s = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm"};
        env_s.insert(env_s.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    door.pid = pid;
}

std::string grinbox_path() { return GRINBOX_BINARY; }

// A steady clock keeps the deadlines right when the system time is set during a test.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace e2e
