// The PC's colour text page: 80x25 (character, attribute) byte pairs laid out
// as video memory at B800h, and the video BIOS scrolls over such a page.
#pragma once
#include <cstdint>
#include <string_view>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int ROW_BYTES = SCREEN_COLS * 2;
constexpr int VIDEO_BYTES = SCREEN_ROWS * ROW_BYTES;

// Cell at row r, column k (1-based): byte (r-1)*160 + (k-1)*2 holds the
// character, the next byte the attribute.
struct VideoCells {
    uint8_t bytes[VIDEO_BYTES] = {};

    uint8_t& char_at(int row, int col) { return bytes[(row - 1) * ROW_BYTES + (col - 1) * 2]; }
    uint8_t& attr_at(int row, int col) { return bytes[(row - 1) * ROW_BYTES + (col - 1) * 2 + 1]; }
    uint8_t char_at(int row, int col) const { return bytes[(row - 1) * ROW_BYTES + (col - 1) * 2]; }
    uint8_t attr_at(int row, int col) const { return bytes[(row - 1) * ROW_BYTES + (col - 1) * 2 + 1]; }
    bool operator==(const VideoCells&) const = default;
};

// Stores each character with the attribute from (row, column); no clipping:
// text past column 80 runs on into the next row, and bytes past the end of
// the page are dropped (they would be off-screen video memory).
void write_screen_text(VideoCells& cells, std::string_view text, int row, int column, uint8_t attribute);

// count cells of (c, attr) from cell, on.
void video_fill_cells(uint8_t* cell, int count, uint8_t c, uint8_t attr);

// Video BIOS function 06h (up) / 07h (down): scroll the 0-based inclusive
// rectangle by lines (0, or lines >= its height, blanks it), new lines in attribute.
// A rectangle with its corners the wrong way round, or outside the screen, changes nothing.
void video_scroll_up(VideoCells& cells, int lines, uint8_t attribute, int top, int left, int bottom, int right);
void video_scroll_down(VideoCells& cells, int lines, uint8_t attribute, int top, int left, int bottom, int right);
