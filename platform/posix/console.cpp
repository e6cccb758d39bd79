// The sysop's console: the 80x25 cells painted through ncursesw, keys read
// as bytes from the terminal and decoded here. Only glyphs reach the
// terminal, never a byte of the caller's stream or a joke file.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/posix/console.h"
#include "platform/posix/posix.h"
#include "platform/serial.h"
#include "platform/sysop_messages.h"
#include "platform/video.h"

namespace {

constexpr int PUMP_MS = 10;  // how often output-time check points look at the console

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to curses
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr size_t NOTICES_KEPT = 16;
constexpr int64_t NOTICE_MS = 10000;

// why: the system's reason when it cannot be had, for the sysop.
int open_terminal(const std::string& setting, std::string* why = nullptr) {
    const char* path = setting == "tty" ? "/dev/tty" : setting.c_str();
    int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && why) *why = std::strerror(errno) + std::string(setting == "tty" ? " (no controlling terminal)" : "");
    if (fd >= 0 && !isatty(fd)) {
        close(fd);
        fd = -1;
        if (why) *why = "not a terminal";
    }
    return fd;
}

// The setting, or the default: the terminal only for a local run. On a
// remote call stdin's terminal may be the caller's (a BBS's pty relayed to
// the caller while the line is a socket, as Magicka does).
std::string console_choice(const SysopConsole& con) {
    const std::string& s = con.parts->settings.console;
    if (!s.empty()) return s;
    if (line_is_open(con.parts->line) || serial_line_named(con.parts->line)) return "none";
    return isatty(0) ? "tty" : "none";
}

// A glyph that shows without a UTF-8 locale
wchar_t look_alike(char32_t u) {
    if (u < 0x80) return wchar_t(u);
    if (u >= 0x2500 && u <= 0x257F) {
        static const char32_t horizontal[] = {0x2500, 0x2550};
        static const char32_t vertical[] = {0x2502, 0x2551};
        for (char32_t h : horizontal)
            if (u == h) return L'-';
        for (char32_t v : vertical)
            if (u == v) return L'|';
        return L'+';
    }
    if (u >= 0x2580 && u <= 0x259F) return L'#';
    return L'?';
}

// 64 PC colour pairs in the 64 a plain xterm has: light grey on black, the
// PC's normal text, is pair 0 (set to those colours), every other its own.
short colour_pair(int background, int foreground) {
    int index = background * 8 + foreground;
    if (index == 7) return 0;
    return short(index < 7 ? index + 1 : index);
}

// The terminal row that shows a row of the cells (0-based), -1 for none: on a
// 24-row terminal the window keeps its rows and the status row takes the last
// one, in place of the banner above it.
int terminal_row(const SysopConsole& con, int cell_row) {
    if (!con.short_screen || cell_row < SCREEN_ROWS - 2) return cell_row;
    return cell_row == SCREEN_ROWS - 1 ? SCREEN_ROWS - 2 : -1;
}

void paint_cell(const SysopConsole& con, const VideoCells& cells, int row, int col) {
    const int shown_row = terminal_row(con, row);
    if (shown_row < 0) return;
    const uint8_t* cell = cells.bytes + row * ROW_BYTES + col * 2;
    char32_t u = CP437_TO_UNICODE[cell[0]];
    wchar_t glyph[2] = {con.utf8 ? wchar_t(u) : look_alike(u), 0};
    uint8_t a = cell[1];
    attr_t attrs = 0;
    if (a & 0x08) attrs |= A_BOLD;
    if (a & 0x80) attrs |= A_BLINK;
    short pair = 0;
    if (con.colour)
        pair = colour_pair((a >> 4) & 7, a & 7);
    else if ((a & 0x70) != 0) {
        attrs |= A_REVERSE;
    }
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    mvadd_wch(shown_row, col, &cc);
}

void check_size(SysopConsole& con) {
    con.too_small = LINES < SCREEN_ROWS - 1 || COLS < SCREEN_COLS;
    con.short_screen = LINES == SCREEN_ROWS - 1;
    con.shadow_valid = false;
    erase();
    if (con.too_small) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "grinbox needs an 80x24 console; this one is %dx%d.", COLS, LINES);
        mvaddnstr(0, 0, msg, COLS);
        mvaddnstr(1 < LINES ? 1 : 0, 0, "The door goes on for the caller.", COLS);
        refresh();
    }
}

void take_resize(SysopConsole& con) {
    winch_signalled = 0;
    winsize ws{};
    if (ioctl(con.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
    check_size(con);
}

void take_input(SysopConsole& con, bool known_readable);

void pump(SysopConsole& con) {
    if (!con.open) return;
    int64_t now = monotonic_ms();
    if (now - con.last_pump < PUMP_MS) return;
    con.last_pump = now;
    take_input(con, false);
    console_refresh(con);
}

}  // namespace

void console_open(SysopConsole& con) {
    if (con.decided) return;
    con.decided = true;
    std::string choice = console_choice(con);
    if (choice == "none") return;
    std::string why;
    int fd = con.fd >= 0 ? con.fd : open_terminal(choice, &why);
    con.fd = -1;
    if (fd < 0) {
        parts_notice(*con.parts, "the console " + choice + " cannot be opened: " + why + "; running headless");
        return;
    }
    if (line_is_callers_session(con.parts->line, fd)) {
        parts_notice(*con.parts, "the console " + choice + " is the caller's session; running headless");
        close(fd);
        return;
    }
    con.modes_saved = tcgetattr(fd, &con.original) == 0;
    std::setlocale(LC_CTYPE, "");
    con.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* term = std::getenv("TERM");
    if (!term || !*term) term = "xterm";
    con.out = fdopen(dup(fd), "w");
    con.in = fdopen(dup(fd), "r");
    if (con.out && con.in) con.curses = newterm(term, con.out, con.in);
    if (!con.curses) {
        parts_notice(*con.parts,
                     "the console has no terminal description for TERM=" + std::string(term) + "; running headless");
        if (con.out) fclose(con.out);
        if (con.in) fclose(con.in);
        con.out = con.in = nullptr;
        close(fd);
        return;
    }
    con.fd = fd;
    con.open = true;
    set_term(con.curses);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64) {
        con.colour = true;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (short pair = colour_pair(bg, fg); pair != 0) init_pair(pair, PC_TO_CURSES[fg], PC_TO_CURSES[bg]);
    }
    check_size(con);
    console_refresh(con);
}

bool console_is_open(const SysopConsole& con) { return con.open; }
int console_poll_fd(const SysopConsole& con) { return con.open && !con.input_gone ? con.fd : -1; }
int console_tty_fd(const SysopConsole& con) { return con.open ? con.fd : -1; }
bool console_keys_queued(const SysopConsole& con) { return !con.keys.keys.empty(); }

int console_message_fd(SysopConsole& con) {
    if (con.open) return con.fd;
    if (con.fd >= 0) return con.fd;
    const std::string& s = con.parts->settings.console;
    if (s.empty() || s == "none") return -1;
    con.fd = open_terminal(s);  // kept: console_open takes it over
    if (con.fd >= 0 && line_is_callers_session(con.parts->line, con.fd)) {
        close(con.fd);
        con.fd = -1;
    }
    return con.fd;
}

int console_timeout_ms(const SysopConsole& con) {
    const int64_t due = key_decoder_due_ms(con.keys);
    if (due < 0) return -1;
    const int64_t left = due - monotonic_ms();
    return left < 0 ? 0 : int(left);
}

namespace {

void take_input(SysopConsole& con, bool known_readable) {
    if (!con.open) return;
    if (winch_signalled) take_resize(con);
    bool took = false;
    if (!con.input_gone) {
        pollfd p = {con.fd, POLLIN, 0};
        if (known_readable || poll(&p, 1, 0) > 0) {
            uint8_t bytes[64];
            ssize_t n = read(con.fd, bytes, sizeof bytes);
            if (n > 0) {
                took = key_decoder_feed(con.keys, bytes, size_t(n), monotonic_ms()) > 0;  // all: it drops keys
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                con.input_gone = true;  // the sysop's terminal went away
            }
        }
    }
    if (took || con.keys.pending_count == 0) return;
    // a terminal gone sends no more: what it left is decided as it is
    const int64_t due = key_decoder_due_ms(con.keys);
    key_decoder_settle(con.keys, con.input_gone ? due : monotonic_ms());
}

}  // namespace

void console_after_wait(SysopConsole& con, bool readable) {
    if (!con.open) return;
    if (readable || con.keys.pending_count > 0 || winch_signalled) take_input(con, readable);
    con.last_pump = monotonic_ms();  // the wait just looked: the check points need not
}

namespace {

void draw_notice(const SysopConsole& con) {
    std::string row = con.notices.back().substr(0, SCREEN_COLS);
    row.resize(SCREEN_COLS, ' ');
    attr_t attrs = A_BOLD | (con.colour ? COLOR_PAIR(colour_pair(4, 7)) : A_REVERSE);
    attron(attrs);
    mvaddnstr(terminal_row(con, SCREEN_ROWS - 1), 0, row.c_str(), SCREEN_COLS);
    attroff(attrs);
}

}  // namespace

void console_refresh(SysopConsole& con) {
    if (!con.open || con.too_small) return;
    if (con.notice_until != 0 && monotonic_ms() >= con.notice_until) {
        con.notice_until = 0;
        con.shadow_valid = false;  // the cells under it again
    }
    const VideoCells* cells = con.cells;
    const HardwareCursor* cursor = con.cursor;
    if (!cells || !cursor) return;  // nothing shown yet
    bool cursor_same =
        con.shown.row == cursor->row && con.shown.col == cursor->col && con.shown.visible == cursor->visible;
    if (con.shadow_valid && cursor_same && std::memcmp(con.shadow, cells->bytes, VIDEO_BYTES) == 0) return;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        const uint8_t* now_row = cells->bytes + r * ROW_BYTES;
        const uint8_t* old_row = con.shadow + r * ROW_BYTES;
        if (con.shadow_valid && std::memcmp(now_row, old_row, ROW_BYTES) == 0) continue;
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (!con.shadow_valid || now_row[c * 2] != old_row[c * 2] || now_row[c * 2 + 1] != old_row[c * 2 + 1])
                paint_cell(con, *cells, r, c);
    }
    std::memcpy(con.shadow, cells->bytes, VIDEO_BYTES);
    con.shadow_valid = true;
    if (con.notice_until != 0) draw_notice(con);
    con.shown = *cursor;
    // a cursor on the banner row, left out of a 24-row terminal, shows at the window's foot
    const int cursor_row = terminal_row(con, cursor->row);
    curs_set(cursor->visible ? 1 : 0);
    move(cursor_row < 0 ? SCREEN_ROWS - 3 : cursor_row, cursor->col);
    refresh();
}

// The rows above the cursor as glyph text, for the terminal outside curses.
std::string rows_above_cursor(const SysopConsole& con) {
    const VideoCells* cells = con.cells;
    const HardwareCursor* cursor = con.cursor;
    std::string text;
    if (!cells || !cursor) return text;
    for (int r = 0; r < cursor->row && r < SCREEN_ROWS; ++r) {
        std::string row;
        for (int c = 0; c < SCREEN_COLS; ++c) {
            char32_t u = CP437_TO_UNICODE[cells->bytes[r * ROW_BYTES + c * 2]];
            if (con.utf8)
                row += cp437_utf8(cells->bytes[r * ROW_BYTES + c * 2]);
            else
                row.push_back(char(look_alike(u)));
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\r\n";
    }
    return text;
}

void console_suspend(SysopConsole& con) {
    if (!con.open) return;
    def_prog_mode();
    endwin();
    // the shell starts below the door's words to the sysop, as on the PC
    std::string above = rows_above_cursor(con);
    ssize_t ignored = write(con.fd, above.data(), above.size());
    (void)ignored;
}

void console_resume(SysopConsole& con) {
    if (!con.open) return;
    reset_prog_mode();
    clearok(curscr, TRUE);
    con.keys.pending_count = 0;
    check_size(con);
    console_refresh(con);
}

void console_close(SysopConsole& con) {
    con.decided = false;  // a line opened after this chooses again
    if (!con.open) return;
    endwin();
    delscreen(con.curses);
    con.curses = nullptr;
    fclose(con.out);
    fclose(con.in);
    con.out = con.in = nullptr;
    if (!con.utf8) {
        static const char note[] = "grinbox: no UTF-8 locale; the console showed ASCII look-alikes\r\n";
        ssize_t ignored = write(con.fd, note, sizeof note - 1);
        (void)ignored;
    }
    for (const std::string& notice : con.notices) {
        std::string text = "grinbox: " + notice + "\r\n";
        ssize_t ignored = write(con.fd, text.data(), text.size());
        (void)ignored;
    }
    con.notices.clear();
    close(con.fd);
    con.fd = -1;
    con.open = false;
}

void console_notice(SysopConsole& con, const std::string& text) {
    if (!con.open) return;
    if (con.notices.size() == NOTICES_KEPT) con.notices.erase(con.notices.begin());
    con.notices.push_back(text);
    con.notice_until = monotonic_ms() + NOTICE_MS;
    con.shadow_valid = false;
    console_refresh(con);
}

void console_show(SysopConsole& con, const VideoCells* cells, const HardwareCursor* cursor) {
    con.cells = cells;
    con.cursor = cursor;
}

void console_emergency_restore(const SysopConsole& con) {
    if (con.open && con.modes_saved) tcsetattr(con.fd, TCSANOW, &con.original);
}

// The keyboard as the BIOS gives it

bool key_waiting(SysopConsole& con) {
    pump(con);
    return !con.keys.keys.empty();
}

BiosKey read_key(SysopConsole& con) {
    if (con.keys.keys.empty()) return {};
    ++con.keys_taken;
    return con.keys.keys.pop().key;
}

bool alt_key_held(SysopConsole& con) {
    pump(con);
    return !con.keys.keys.empty() && con.keys.keys.at(0).alt;
}

bool take_alt_key(SysopConsole& con, uint8_t scan) {
    pump(con);
    auto& queued = con.keys.keys;
    for (size_t i = 0; i < queued.count; ++i) {
        const TerminalKey& k = queued.at(i);
        if (!k.alt || k.key.scan != scan) continue;
        queued.erase(i);
        ++con.keys_taken;
        return true;
    }
    return false;
}

void keyboard_trap_f1(SysopConsole& con, bool on) {
    con.keys.trap_f1 = on;
    if (!on) con.keys.f1_hit = false;
}

bool keyboard_f1_trapped(SysopConsole& con) {
    pump(con);
    bool hit = con.keys.f1_hit;
    con.keys.f1_hit = false;
    return hit;
}
