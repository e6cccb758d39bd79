// Video memory and video BIOS services on the in-memory cell array. Both
// backends use this: the console painter reads the same array.
#include "platform/video.h"

#include <algorithm>
#include <cstring>

uint8_t video_memory[VIDEO_BYTES];
HardwareCursor hardware_cursor;

void write_screen_text(std::string_view text, int row, int column, uint8_t attribute) {
    long offset = (long(row) - 1) * ROW_BYTES + (long(column) - 1) * 2;
    for (unsigned char c : text) {
        if (offset >= 0 && offset + 1 < VIDEO_BYTES) {
            video_memory[offset] = c;
            video_memory[offset + 1] = attribute;
        }
        offset += 2;
    }
}

static bool valid_rect(int top, int left, int bottom, int right) {
    return top >= 0 && left >= 0 && bottom < SCREEN_ROWS && right < SCREEN_COLS && top <= bottom &&
           left <= right;
}

static void blank_row(int row, int left, int right, uint8_t attribute) {
    uint8_t* p = video_memory + row * ROW_BYTES + left * 2;
    for (int c = left; c <= right; ++c, p += 2) {
        p[0] = ' ';
        p[1] = attribute;
    }
}

static void copy_row(int to, int from, int left, int right) {
    std::memmove(video_memory + to * ROW_BYTES + left * 2, video_memory + from * ROW_BYTES + left * 2,
                 size_t(right - left + 1) * 2);
}

void video_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    for (int r = top; r + lines <= bottom; ++r) copy_row(r, r + lines, left, right);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r, left, right, attribute);
}

void video_scroll_down(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    for (int r = bottom; r - lines >= top; --r) copy_row(r, r - lines, left, right);
    for (int r = top; r < top + lines; ++r) blank_row(r, left, right, attribute);
}

void video_set_cursor(int row, int col) {
    hardware_cursor.row = std::clamp(row, 0, SCREEN_ROWS - 1);
    hardware_cursor.col = std::clamp(col, 0, SCREEN_COLS - 1);
}

void video_show_cursor(bool visible) { hardware_cursor.visible = visible; }

int detect_display() { return 7; }

void set_screen_segment(uint16_t) {}

void video_clear_all() {
    video_scroll_up(0, 7, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
    video_set_cursor(0, 0);
}

void video_tty_write(std::string_view text) {
    int row = hardware_cursor.row, col = hardware_cursor.col;
    auto line_feed = [&] {
        if (++row >= SCREEN_ROWS) {
            row = SCREEN_ROWS - 1;
            video_scroll_up(1, 7, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
        }
    };
    for (unsigned char c : text) {
        switch (c) {
        case '\r': col = 0; break;
        case '\n': line_feed(); break;
        case 7: break;  // the bell makes no sound here
        case 8: if (col > 0) --col; break;
        case '\t':
            do {
                video_memory[row * ROW_BYTES + col * 2] = ' ';
                ++col;
            } while (col % 8 != 0 && col < SCREEN_COLS);
            if (col >= SCREEN_COLS) { col = 0; line_feed(); }
            break;
        default:
            video_memory[row * ROW_BYTES + col * 2] = c;
            // keeps the attribute already in the cell, as the DOS teletype does
            if (++col >= SCREEN_COLS) { col = 0; line_feed(); }
        }
    }
    video_set_cursor(row, col);
}
