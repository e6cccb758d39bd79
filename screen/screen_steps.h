// The emulator's internal steps, shared between its files. Every step works
// on the screen it is given.
#pragma once
#include <cstdint>

#include "screen/avatar_arguments.h"
#include "screen/screen.h"

constexpr int SCREEN_NUMBER_LIMIT = 199;  // a digit arriving at this value ends the sequence

// Internal codes of avatar_command besides the command bytes themselves.
constexpr uint16_t AVATAR_REPEAT_CHAR = 26;
constexpr uint16_t AVATAR_PATTERN_BYTES = 27;
constexpr uint16_t AVATAR_PATTERN_COUNT = 28;

// One repeat command, with everything its replay sets off (nested patterns,
// commands that recur across replays), does at most this much work: bytes
// written while expanding plus bytes interpreted while replaying, a ^Y count
// standing for that many bytes and a scroll, clear or fill for a unit per row
// it covers. 255 x 255 characters, the largest unnested repeat, fit with the
// scrolls they cause. Past it the command's output is cut; within it the
// result is exact.
constexpr int32_t REPEAT_WORK_LIMIT = 131072;
// Repeat commands completed by the bytes of a replay nest no deeper than this.
constexpr int REPEAT_DEPTH_LIMIT = 8;

// The work left to the outermost repeat command being replayed, and the
// storage its expansions live in; nested replays take from the same budget
// and arena. It lives for the outermost command only.
struct RepeatWork {
    int32_t left = REPEAT_WORK_LIMIT;
    int depth = 0;
    int32_t arena_used = 0;
    uint8_t arena[REPEAT_WORK_LIMIT / 2];
};

// The interpreter over the bytes of [p, end), whatever state they start in
// and however the bytes are split; plain characters are stored a run at a time.
void screen_run(LocalScreen& s, const uint8_t* p, const uint8_t* end);
void screen_ordinary_byte(LocalScreen& s, uint8_t b);
// Takes bytes while a control sequence is open (no music, no AVATAR command),
// up to and including the one that ends it; returns the first byte not taken.
const uint8_t* screen_sequence_run(LocalScreen& s, const uint8_t* p, const uint8_t* end);
void screen_music_byte(LocalScreen& s, uint8_t b);
void screen_avatar_byte(LocalScreen& s, uint8_t b);

inline uint8_t* screen_cursor_cell(LocalScreen& s) { return s.cells.bytes + s.cell_offset; }
inline void screen_locate_cell(LocalScreen& s) {
    s.cell_offset = uint16_t((s.cursor_row - 1) * s.row_bytes + (s.cursor_col - 1) * 2);
}
void screen_write_char(LocalScreen& s, uint8_t c);     // insert mode, store, advance
void screen_store_advance(LocalScreen& s, uint8_t c);  // store in the current attribute, advance
void screen_advance_wrap(LocalScreen& s);              // step past a written cell: wrap and scroll
void screen_blank_to_right(LocalScreen& s);            // cursor column to window_right, current attribute
void screen_scroll_up(LocalScreen& s);
// direction 1 scrolls down, anything else up; lines 0 blanks the rectangle.
void screen_scroll_area(LocalScreen& s, int direction, int top, int left, int bottom, int right, int lines,
                        uint8_t attribute);
void screen_clip_to_window(const LocalScreen& s, int16_t& column, int16_t& row);
void screen_repeat_pattern(LocalScreen& s, const uint8_t* pattern, int length, int count);
// Inside a replay, charges the work of an operation that covers many cells.
inline void screen_charge_work(LocalScreen& s, int32_t units) {
    if (s.repeat) s.repeat->left -= units;
}
