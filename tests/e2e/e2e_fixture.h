// The end-to-end fixture: an installation directory, the door started for
// real, and the caller's terminal rendered by libvterm as a terminal would.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// A fresh installation: the joke file, the help file, a drop file.
struct Install {
    std::string dir;
    Install();
    ~Install();
    void write(const std::string& name, const std::string& content) const;
    bool exists(const std::string& name) const;
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

// DOOR32.SYS for one caller: comm type, handle, and the rest fixed.
std::string door32(int comm_type, int handle);

// The caller's terminal: bytes in, screen rows out. With telnet the stream
// is undone first (commands answered by nobody, 0xFF undoubled).
struct Caller {
    int fd = -1;
    bool telnet = false;
    std::string raw;      // every byte received, as sent on the wire
    std::string decoded;  // after telnet
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;

    // A terminal shows CP437 (as BBS terminals do) or UTF-8, and answers a
    // cursor request unless told to be silent.
    explicit Caller(int fd_, bool telnet_ = false, bool utf8 = false, bool answers = true);
    ~Caller();
    void send(const std::string& bytes);
    // Reads what comes within ms; false when the line closed.
    bool pump(int ms);
    // Pumps until the screen shows text (true) or ms passed (false).
    bool wait_for(const std::string& text, int ms);
    std::string row(int r) const;  // 1-based, trailing blanks cut
    std::string text() const;      // all rows, one per line
    bool closed = false;
    // A client that writes a byte at a time: its answers' ESC goes alone, the
    // rest this many ms later (-1: at once)
    int split_answer_ms = -1;

  private:
    int telnet_state = 0;
};

// A door process started by fork and exec; killed if still running at the end.
struct Door {
    pid_t pid = -1;
    int status = -1;
    ~Door();
    // Waits up to ms for the exit, pumping the caller meanwhile; the exit code,
    // or -1 after killing a door that overran.
    int wait_exit(int ms, Caller* caller = nullptr);
    bool running();
};

// Starts grinbox in dir with args; fds: (child fd, parent fd) pairs placed
// before exec, stdin/stdout/stderr included; every other descriptor closed.
void start_door(Door& door, const std::string& dir, const std::vector<std::string>& args,
                const std::vector<std::pair<int, int>>& fds, const std::vector<std::string>& env,
                bool new_session_on_fd0);

std::string grinbox_path();
double now_seconds();

}  // namespace e2e
