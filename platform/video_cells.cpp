// Direct writes and the video BIOS scrolls on a page of cells.
#include "platform/video_cells.h"

#include <cstring>

#ifdef __SSE2__  // every x86-64 has it; other machines take the plain loop
#include <emmintrin.h>
#endif

void write_screen_text(VideoCells& cells, std::string_view text, int row, int column, uint8_t attribute) {
    // Nothing is clipped at the row's edge: row 1, column 81 gives offset 160, the first cell of
    // row 2.
    long offset = (long(row) - 1) * ROW_BYTES + (long(column) - 1) * 2;
    for (unsigned char c : text) {
        // Tested for each character, since text may start before the page and run onto it: from
        // row 1, column -1 the offset is -4, so two characters are dropped and the third lands in
        // the first cell.
        if (offset >= 0 && offset + 1 < VIDEO_BYTES) {
            cells.bytes[offset] = c;
            cells.bytes[offset + 1] = attribute;
        }
        offset += 2;
    }
}

void video_fill_cells(uint8_t* cell, int count, uint8_t c, uint8_t attr) {
    // Eight cells a 16-byte store, the last eight overlapping the ones
    // before: pages and lines are blanked all the time.
    if (count >= 8) {
#ifdef __SSE2__
        const __m128i eight = _mm_set1_epi16(int16_t(c | attr << 8));  // little-endian: c first
        // Stops short of the last block, which the store below covers: for 10 cells this writes 0
        // to 7 and the last store 2 to 9; for exactly 8 only the last store runs.
        for (int k = 0; k + 8 < count; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * k), eight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * (count - 8)), eight);
#else
        uint8_t eight[16];
        for (int i = 0; i < 16; i += 2) {
            eight[i] = c;
            eight[i + 1] = attr;
        }
        for (int k = 0; k + 8 < count; k += 8) std::memcpy(cell + 2 * k, eight, 16);
        std::memcpy(cell + 2 * (count - 8), eight, 16);
#endif
        return;
    }
    // Under eight cells a store ending at the last cell would begin before the first; a count of
    // zero or less writes nothing.
    for (int k = 0; k < count; ++k, cell += 2) {
        cell[0] = c;
        cell[1] = attr;
    }
}

// The row helpers below check no bounds, so both scrolls must pass this first.
static bool valid_rect(int top, int left, int bottom, int right) {
    return top >= 0 && left >= 0 && bottom < SCREEN_ROWS && right < SCREEN_COLS && top <= bottom && left <= right;
}

static void blank_row(VideoCells& cells, int row, int left, int right, uint8_t attribute) {
    video_fill_cells(cells.bytes + row * ROW_BYTES + left * 2, right - left + 1, ' ', attribute);
}

static void copy_row(VideoCells& cells, int to, int from, int left, int right) {
    std::memmove(cells.bytes + to * ROW_BYTES + left * 2, cells.bytes + from * ROW_BYTES + left * 2,
                 size_t(right - left + 1) * 2);
}

void video_scroll_up(VideoCells& cells, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    // With lines equal to the height the copy loop does not run and every row is blanked.
    if (lines <= 0 || lines >= height) lines = height;
    // Top row first, so each row is read before it is overwritten.
    for (int r = top; r + lines <= bottom; ++r) copy_row(cells, r, r + lines, left, right);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(cells, r, left, right, attribute);
}

void video_scroll_down(VideoCells& cells, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    // Bottom row first: going down from the top, a scroll by 1 would repeat the top row all the
    // way.
    for (int r = bottom; r - lines >= top; --r) copy_row(cells, r, r - lines, left, right);
    for (int r = top; r < top + lines; ++r) blank_row(cells, r, left, right, attribute);
}
