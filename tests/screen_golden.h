// Golden-screen helpers for the local screen emulator's tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video_cells.h"
#include "screen/screen.h"

// A test's own emulator, on an untouched page until fresh_screen sets it up.
class GoldenScreen : public ::testing::Test {
  protected:
    LocalScreen emu;

    // A fresh emulator on an untouched page: NUL cells in attribute 00, shown
    // as '.', so every cell the emulator writes or blanks stands out.
    void fresh_screen(int last_row = 23, int avatar = 1) {
        emu = LocalScreen{};
        screen_init(emu, last_row, avatar == 1);
    }

    void feed(std::string_view text) { screen_feed(emu, text); }

    uint8_t cell_char(int row, int col) const { return emu.cells.char_at(row, col); }
    uint8_t cell_attr(int row, int col) const { return emu.cells.attr_at(row, col); }

    // Row r as 80 characters, untouched cells as '.'.
    std::string row_text(int row) const {
        std::string s;
        for (int k = 1; k <= SCREEN_COLS; ++k) s += cell_char(row, k) ? char(cell_char(row, k)) : '.';
        return s;
    }

    // The attributes of columns from..to of a row, two hex digits a cell.
    std::string row_attrs(int row, int from, int to) const {
        std::string s;
        char hex[3];
        for (int k = from; k <= to; ++k) {
            std::snprintf(hex, sizeof hex, "%02X", cell_attr(row, k));
            s += hex;
        }
        return s;
    }
};

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += char(b);
    return s;
}

// The expected start of a row; the rest of the row must be untouched.
inline std::string untouched_after(std::string start) {
    start.resize(SCREEN_COLS, '.');
    return start;
}

inline std::string spaces(int n) { return std::string(size_t(n), ' '); }
