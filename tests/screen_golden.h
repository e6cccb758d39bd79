// Golden-screen helpers for the local screen emulator's tests.
#pragma once
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "io/screen.h"
#include "platform/video.h"

// A fresh emulator on untouched video memory: NUL cells in attribute 00,
// shown as '.', so every cell the emulator writes or blanks stands out.
inline void fresh_screen(int last_row = 23, int avatar = 1) {
    std::fill(std::begin(video_memory), std::end(video_memory), uint8_t(0));
    local_screen = LocalScreen{};
    local_screen.window_last_row = int16_t(last_row);
    local_screen.avatar_on = int16_t(avatar);
    screen_reset();
}

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += char(b);
    return s;
}

inline uint8_t cell_char(int row, int col) { return video_memory[(row - 1) * ROW_BYTES + (col - 1) * 2]; }
inline uint8_t cell_attr(int row, int col) {
    return video_memory[(row - 1) * ROW_BYTES + (col - 1) * 2 + 1];
}

// Row r as 80 characters, untouched cells as '.'.
inline std::string row_text(int row) {
    std::string s;
    for (int k = 1; k <= SCREEN_COLS; ++k) s += cell_char(row, k) ? char(cell_char(row, k)) : '.';
    return s;
}

// The attributes of columns from..to of a row, two hex digits a cell.
inline std::string row_attrs(int row, int from, int to) {
    std::string s;
    char hex[3];
    for (int k = from; k <= to; ++k) {
        std::snprintf(hex, sizeof hex, "%02X", cell_attr(row, k));
        s += hex;
    }
    return s;
}

// The expected start of a row; the rest of the row must be untouched.
inline std::string untouched_after(std::string start) {
    start.resize(SCREEN_COLS, '.');
    return start;
}

inline std::string spaces(int n) { return std::string(size_t(n), ' '); }
