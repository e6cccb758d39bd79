// Direct writes and the video BIOS scrolls on a page of cells.
#include "platform/video_cells.h"

#include <cstring>

void write_screen_text(VideoCells& cells, std::string_view text, int row, int column, uint8_t attribute) {
    long offset = (long(row) - 1) * ROW_BYTES + (long(column) - 1) * 2;
    for (unsigned char c : text) {
        if (offset >= 0 && offset + 1 < VIDEO_BYTES) {
            cells.bytes[offset] = c;
            cells.bytes[offset + 1] = attribute;
        }
        offset += 2;
    }
}

static bool valid_rect(int top, int left, int bottom, int right) {
    return top >= 0 && left >= 0 && bottom < SCREEN_ROWS && right < SCREEN_COLS && top <= bottom &&
           left <= right;
}

static void blank_row(VideoCells& cells, int row, int left, int right, uint8_t attribute) {
    uint8_t* p = cells.bytes + row * ROW_BYTES + left * 2;
    for (int c = left; c <= right; ++c, p += 2) {
        p[0] = ' ';
        p[1] = attribute;
    }
}

static void copy_row(VideoCells& cells, int to, int from, int left, int right) {
    std::memmove(cells.bytes + to * ROW_BYTES + left * 2, cells.bytes + from * ROW_BYTES + left * 2,
                 size_t(right - left + 1) * 2);
}

void video_scroll_up(VideoCells& cells, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    for (int r = top; r + lines <= bottom; ++r) copy_row(cells, r, r + lines, left, right);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(cells, r, left, right, attribute);
}

void video_scroll_down(VideoCells& cells, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    for (int r = bottom; r - lines >= top; --r) copy_row(cells, r, r - lines, left, right);
    for (int r = top; r < top + lines; ++r) blank_row(cells, r, left, right, attribute);
}
