// The local screen emulator against libvterm on streams of the ANSI subset
// that both read the same way: text that never reaches column 80, CR LF,
// cursor position and moves, SGR 0, 1, 5, 30-37, 40-47, ESC [ 2 J followed
// by ESC [ H, and ESC [ K. The fuzzer's bytes choose the tokens; afterwards
// every cell holds the same character and colours on both, and the cursor
// is in the same place after every token.
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/screen.h"

namespace {

constexpr int ROWS = 23;  // the door's window
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int SGR_VALUES[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};

struct Bytes {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

std::string token(Bytes& in, const LocalScreen& ours) {
    const std::string csi = "\x1b[";
    uint8_t kind = in.next() % 8;
    switch (kind) {
    case 0:
    case 1: {  // text, cut so that it stops short of column 80
        int room = SCREEN_COLS - ours.cursor_col;
        int len = std::min<int>(1 + in.next() % 24, room);
        std::string t;
        for (int i = 0; i < len; ++i) t += char(0x20 + in.next() % 95);
        return t;
    }
    case 2: return "\r\n";
    case 3: {  // cursor position, with none, one or two parameters
        uint8_t form = in.next();
        std::string final = form & 4 ? "f" : "H";
        int row = in.next() % 30, col = in.next() % 90;
        switch (form % 3) {
        case 0: return csi + final;
        case 1: return csi + std::to_string(row) + final;
        default: return csi + std::to_string(row) + ";" + std::to_string(col) + final;
        }
    }
    case 4: {  // cursor moves
        static const char moves[] = "ABCD";
        uint8_t form = in.next();
        std::string n = form & 4 ? std::to_string(in.next() % 90) : "";
        return csi + n + moves[form % 4];
    }
    case 5: {  // colours and rendition
        int count = in.next() % 4;
        std::string t = csi;
        for (int i = 0; i < count; ++i) {
            if (i) t += ';';
            t += std::to_string(SGR_VALUES[in.next() % (sizeof SGR_VALUES / sizeof *SGR_VALUES)]);
        }
        return t + "m";
    }
    case 6: return csi + "2J" + csi + "H";
    default: return csi + "K";
    }
}

[[noreturn]] void differ(const char* what, int row, int col, const std::string& stream) {
    std::fprintf(stderr, "emulator and libvterm differ: %s at row %d, column %d after:\n", what, row, col);
    for (unsigned char c : stream) std::fprintf(stderr, c < 0x20 || c > 0x7E ? "\\x%02x" : "%c", c);
    std::fprintf(stderr, "\n");
    abort();
}

int pc_color(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 7) abort();  // the subset sets no other colour
    return ANSI_TO_PC[c.indexed.idx];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LocalScreen ours;
    screen_init(ours, ROWS, true);
    for (int i = 0; i < VIDEO_BYTES; i += 2) {
        ours.cells.bytes[i] = ' ';
        ours.cells.bytes[i + 1] = 7;
    }

    VTerm* vt = vterm_new(ROWS, SCREEN_COLS);
    vterm_set_utf8(vt, 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    VTermState* state = vterm_obtain_state(vt);

    Bytes in{data, size};
    std::string stream;
    for (int tokens = 0; !in.empty() && tokens < 400; ++tokens) {
        std::string t = token(in, ours);
        stream += t;
        screen_feed(ours, t);
        vterm_input_write(vt, t.data(), t.size());
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        if (pos.row + 1 != ours.cursor_row || pos.col + 1 != ours.cursor_col)
            differ("the cursor", pos.row + 1, pos.col + 1, stream);
    }

    for (int row = 1; row <= ROWS; ++row)
        for (int col = 1; col <= SCREEN_COLS; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
            int ch = cell.chars[0] ? int(cell.chars[0]) : ' ';
            int at = (row - 1) * ROW_BYTES + (col - 1) * 2;
            int mine = ours.cells.bytes[at], attr = ours.cells.bytes[at + 1];
            if (mine != ch) differ("the character", row, col, stream);
            if (((attr >> 4) & 7) != pc_color(cell.bg)) differ("the background", row, col, stream);
            if (ch == ' ') continue;  // a blank shows only its background
            int fg = pc_color(cell.fg) | (cell.attrs.bold ? 8 : 0);
            if ((attr & 15) != fg) differ("the foreground", row, col, stream);
            if ((attr >> 7) != int(cell.attrs.blink)) differ("blink", row, col, stream);
        }
    vterm_free(vt);
    return 0;
}
