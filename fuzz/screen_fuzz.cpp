// libFuzzer target for the local screen emulator: any bytes, in two texts,
// with the door's window or a small one; afterwards the cursor must be
// inside the window and no cell outside the window may have changed.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. fuzz/screen_fuzz.cpp \
//       io/screen.cpp io/screen_sequence.cpp io/avatar.cpp platform/video.cpp -o screen_fuzz
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "io/screen.h"
#include "platform/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t setup = data[0];
    const size_t split = size > 2 ? data[1] % (size - 1) : 0;
    data += 2;
    size -= 2;

    std::memset(video_memory, 0xEE, sizeof video_memory);  // a pattern no blank or cell write leaves
    local_screen = LocalScreen{};
    local_screen.window_last_row = int16_t(setup & 1 ? 25 : 23);
    local_screen.avatar_on = int16_t(setup & 2 ? 0 : 1);
    screen_reset();
    if (setup & 4) screen_set_window(1 + (setup >> 5), 2, 10 + (setup >> 5), 7);

    const LocalScreen& s = local_screen;
    const int left = s.window_left, top = s.window_top, right = s.window_right, bottom = s.window_bottom;
    const auto* text = reinterpret_cast<const char*>(data);
    door_print_local(std::string_view(text, split));
    door_print_local(std::string_view(text + split, size - split));

    if (left < 1 || top < 1 || right > SCREEN_COLS || bottom > SCREEN_ROWS) __builtin_trap();
    if (s.window_left != left || s.window_top != top || s.window_right != right || s.window_bottom != bottom)
        __builtin_trap();
    if (s.cursor_col < left || s.cursor_col > right || s.cursor_row < top || s.cursor_row > bottom)
        __builtin_trap();
    if (s.cell_offset != (s.cursor_row - 1) * ROW_BYTES + (s.cursor_col - 1) * 2) __builtin_trap();
    if (s.collected.length > AVATAR_BYTES_MAX || s.pattern.length > AVATAR_BYTES_MAX) __builtin_trap();
    if (s.param_count < 0 || s.param_count > SCREEN_MAX_STORED) __builtin_trap();
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int k = 1; k <= SCREEN_COLS; ++k) {
            if (r >= top && r <= bottom && k >= left && k <= right) continue;
            const uint8_t* cell = video_memory + (r - 1) * ROW_BYTES + (k - 1) * 2;
            if (cell[0] != 0xEE || cell[1] != 0xEE) __builtin_trap();
        }
    }
    return 0;
}
