// Cross-check against libvterm: in the part of ANSI where both mean the same
// (text short of column 80, CR LF, cursor position and moves, SGR 0/1/5/30-37/
// 40-47, ESC [ 2 J with ESC [ H, ESC [ K) every cell's text and colour agree.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "tests/screen_golden.h"

namespace {

// Plays the same byte stream into the local emulator and into a new libvterm terminal, then
// compares the two cell by cell. Streams come from a fixed list or from a seeded generator, and
// both kinds go through expect_agree, which resets the emulator before feeding it and checks the
// cursor last. libvterm counts rows and columns from 0 and numbers colours in ANSI order, so
// positions are shifted by one and colours go through this table, where ANSI 1 (red) becomes PC 4.
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Owns the libvterm handle and frees it in the destructor, so copying is deleted: two copies would
// free it twice.
struct Vterm {
    VTerm* vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
    VTermScreen* screen = nullptr;
    Vterm() {
        vterm_set_utf8(vt, 0);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        // Keeps bold from turning colours 0-7 into 8-15, which pc_colour would map to -1;
        // brightness is compared through the bold attribute instead.
        vterm_state_set_bold_highbright(vterm_obtain_state(vt), 0);
    }
    ~Vterm() { vterm_free(vt); }
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;
    void feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
};

int pc_colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return foreground ? 7 : 0;
    // The attribute fields compared with this result are three bits wide, so -1 can never match
    // and an unexpected colour fails the test.
    return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 8 ? ANSI_TO_PC[c.indexed.idx] : -1;
}

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0x1B)
            out += "\\e";
        else if (c < 32)
            out += "^" + std::string(1, char(c + 64));
        else
            out += char(c);
    }
    return out;
}

struct VtermCrossCheck : GoldenScreen {
    // Feeds the stream to both and compares every cell and the cursor.
    void expect_agree(const std::string& stream) {
        emu = LocalScreen{};
        screen_init(emu, SCREEN_ROWS, true);
        // Attribute 7 is light grey on black, the same pair pc_colour gives for libvterm's default
        // colours, so untouched cells agree.
        for (int i = 0; i < VIDEO_BYTES; i += 2) {
            emu.cells.bytes[i] = ' ';
            emu.cells.bytes[i + 1] = 7;
        }
        feed(stream);
        Vterm term;
        term.feed(stream);

        for (int r = 0; r < SCREEN_ROWS; ++r) {
            for (int k = 0; k < SCREEN_COLS; ++k) {
                VTermScreenCell cell;
                vterm_screen_get_cell(term.screen, VTermPos{r, k}, &cell);
                // libvterm reports a cell holding no text as 0, which counts as a space here.
                const int theirs = cell.chars[0] ? int(cell.chars[0]) : ' ';
                const int ours = cell_char(r + 1, k + 1);
                const int attr = cell_attr(r + 1, k + 1);
                ASSERT_EQ(ours, theirs) << "text at " << r + 1 << "," << k + 1 << " of " << printable(stream);
                // Bright white on red is 0x4F: bits 4-6 give background 4, the low three bits give
                // 7 and bit 3 is bright. Bit 7 is masked off because it means blink.
                ASSERT_EQ((attr >> 4) & 7, pc_colour(cell.bg, false))
                    << "background at " << r + 1 << "," << k + 1 << " of " << printable(stream);
                if (ours == ' ') continue;  // a blank shows its background only
                ASSERT_EQ(attr & 7, pc_colour(cell.fg, true))
                    << "foreground at " << r + 1 << "," << k + 1 << " of " << printable(stream);
                ASSERT_EQ((attr & 8) != 0, cell.attrs.bold != 0) << "bright at " << r + 1 << "," << k + 1;
                ASSERT_EQ((attr & 0x80) != 0, cell.attrs.blink != 0) << "blink at " << r + 1 << "," << k + 1;
            }
        }
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(term.vt), &pos);
        EXPECT_EQ(emu.cursor_row, pos.row + 1) << printable(stream);
        EXPECT_EQ(emu.cursor_col, pos.col + 1) << printable(stream);
    }
};

TEST_F(VtermCrossCheck, HandWrittenScreens) {
    const std::string screens[] = {
        "Hello, world\r\n\x1b[1;33;44m Title \x1b[0m\r\n\x1b[5;10Hthere",
        "\x1b[2J\x1b[H\x1b[1;37;41mRed alert\x1b[K\x1b[0m\r\n\r\nnormal",
        "\x1b[10;70H\x1b[5Cend\x1b[3Dx\x1b[2Bdown\x1b[20Aup",
        "\x1b[44m\x1b[2J\x1b[H\x1b[1;36mJOKES\x1b[12;30H\x1b[5;33mblink\x1b[0m\x1b[K",
        "\x1b[25;1Hbottom\r\nscrolled\r\n\x1b[41mred line\r\n",
        "\x1b[m\x1b[0;1;5;31;47mall\x1b[0mdone\x1b[30;40mblack\x1b[37m",
        "\x1b[99;99H\x1b[K\x1b[1;80H\x1b[K\x1b[40;1f\x1b[0A\x1b[0C\x1b[0Bz",
    };
    for (const std::string& s : screens) expect_agree(s);
}

// Uses raw generator output with % instead of the library's distributions, whose results vary
// between implementations, so one seed gives the same streams everywhere.
std::string random_stream(std::mt19937& rng) {
    std::string s;
    int col = 1;  // the generator's own view of the column, to keep text short of 80
    auto num = [&](int n) { return std::to_string(int(rng() % unsigned(n))); };
    const int ops = 1 + int(rng() % 60);
    for (int i = 0; i < ops; ++i) {
        switch (rng() % 9) {
        case 0:
        case 1: {
            // From column 60 there is room for 19 characters, leaving the cursor at 79 at most. At
            // 79 or 80 the room is zero or less and no text is added.
            const int room = 79 - col;
            const int n = room > 0 ? 1 + int(rng() % unsigned(std::min(room, 30))) : 0;
            for (int j = 0; j < n; ++j) {
                const bool blank = rng() % 5 == 0;
                s += blank ? ' ' : char(0x21 + rng() % 94);
            }
            col += n;
            break;
        }
        case 2:
            s += "\r\n";
            col = 1;
            break;
        case 3: {
            // Rows up to 30 and columns up to 90 overshoot the screen on purpose, so clamping is
            // compared too; col follows with its own limit of 80.
            const int r = 1 + int(rng() % 30);
            const int c = 1 + int(rng() % 90);
            const bool both = rng() % 4 != 0;
            const char final = rng() % 2 ? 'H' : 'f';
            s += "\x1b[" + std::to_string(r) + (both ? ";" + std::to_string(c) : std::string()) + final;
            col = both ? std::min(c, 80) : 1;
            break;
        }
        case 4: {
            const char dir = "ABCD"[rng() % 4];
            const std::string n = rng() % 3 ? num(30) : std::string();
            s += "\x1b[" + n + dir;
            // A missing or zero count moves one step, so the tracked column must do the same.
            const int steps = n.empty() || n == "0" ? 1 : std::stoi(n);
            if (dir == 'C') col = std::min(col + steps, 80);
            if (dir == 'D') col = std::max(col - steps, 1);
            break;
        }
        case 5:
        case 6: {
            static const int values[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
            const int n = int(rng() % 4);
            s += "\x1b[";
            for (int j = 0; j < n; ++j) {
                if (j) s += ';';
                s += std::to_string(values[rng() % std::size(values)]);
            }
            s += 'm';
            break;
        }
        case 7:
            // Terminals differ on whether ESC [ 2 J moves the cursor, so ESC [ H always follows
            // it.
            s += "\x1b[2J\x1b[H";
            col = 1;
            break;
        case 8: s += "\x1b[K"; break;
        }
    }
    return s;
}

TEST_F(VtermCrossCheck, RandomStreams) {
    std::mt19937 rng(437);
    for (int i = 0; i < 2000; ++i) {
        expect_agree(random_stream(rng));
        // A failed ASSERT leaves only expect_agree, so the loop has to stop itself after the first
        // stream that differs.
        if (HasFatalFailure() || HasFailure()) return;
    }
}

}  // namespace
