// The local screen emulator over any bytes. Input: one settings byte (the
// door's last window row, AVATAR on or off, a custom window from the next
// four bytes, the size of the pieces the text arrives in), then the text.
// Afterwards the cursor lies inside the window, the door's hardware cursor
// is on it, no cell outside the window has changed, and the same text fed
// in one piece leaves the same screen and state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "io/door_io.h"
#include "io/output.h"
#include "platform/session.h"
#include "platform/video.h"

namespace {

uint8_t before[VIDEO_BYTES];

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "screen: %s\n", what);
    abort();
}

bool inside(const LocalScreen& s, int row, int col) {
    return row >= s.window_top && row <= s.window_bottom && col >= s.window_left && col <= s.window_right;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    uint8_t settings = data[0];
    static const int16_t last_rows[4] = {23, 24, 25, 23};
    static PlatformSession session;
    static DoorIo io(session.machine());  // the door's screen and hardware cursor, fresh for each input
    io.screen = LocalScreen{};
    io.cursor = HardwareCursor{};
    screen_init(io.screen, last_rows[settings & 3], (settings & 4) != 0);
    if (settings & 8) {
        // a window the door itself could set: inside the screen, corners the right way round
        int left = 1 + data[1] % 80, top = 1 + data[2] % 25;
        int right = left + data[3] % (81 - left), bottom = top + data[4] % (26 - top);
        screen_set_window(io.screen, left, top, right, bottom);
    }
    for (int i = 0; i < VIDEO_BYTES; ++i) before[i] = uint8_t(i * 7 + (i >> 8));
    std::memcpy(io.screen.cells.bytes, before, VIDEO_BYTES);
    static LocalScreen whole;
    whole = io.screen;
    screen_feed(whole, std::string_view(reinterpret_cast<const char*>(data + 5), size - 5));

    size_t piece = 1 + (settings >> 4) * 7;
    const char* text = reinterpret_cast<const char*>(data + 5);
    size_t left = size - 5;
    while (left > 0) {
        size_t n = left < piece ? left : piece;
        door_print_local(io, std::string_view(text, n));
        text += n;
        left -= n;
    }

    const LocalScreen& s = io.screen;
    if (s.window_left < 1 || s.window_right > SCREEN_COLS || s.window_top < 1 || s.window_bottom > SCREEN_ROWS ||
        s.window_left > s.window_right || s.window_top > s.window_bottom)
        broken("window off the screen");
    if (!inside(s, s.cursor_row, s.cursor_col)) broken("cursor outside the window");
    if (s.cell_offset != (s.cursor_row - 1) * ROW_BYTES + (s.cursor_col - 1) * 2)
        broken("cell offset is not the cursor's");
    if (size > 5 && (io.cursor.row != s.cursor_row - 1 || io.cursor.col != s.cursor_col - 1))
        broken("hardware cursor is not the emulator's");
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int col = 1; col <= SCREEN_COLS; ++col) {
            int at = (row - 1) * ROW_BYTES + (col - 1) * 2;
            if (!inside(s, row, col) && (s.cells.bytes[at] != before[at] || s.cells.bytes[at + 1] != before[at + 1]))
                broken("a cell outside the window changed");
        }
    if (!(whole == s)) broken("fed in one piece, the screen or its state differs");
    return 0;
}
