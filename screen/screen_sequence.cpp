// ANSI control sequences (ESC [ ...), graphic rendition and swallowed ANSI music.
// Speed: make bench, bench/screen_bench.cpp (beside libvterm and a cell loop); hot: marks a shape kept for it.
#include <algorithm>
#include <array>

#include "screen/screen_steps.h"

namespace {

int count_param(LocalScreen& s) { return s.params[0] == 0 ? 1 : s.params[0]; }

// A parameter ends: its number is stored once a digit came for it, while
// there is room.
// hot: number and digit_seen are the sequence's run's own, in registers
template <class Number>
void store_param(LocalScreen& s, Number& number, bool& digit_seen) {
    if (s.param_count < SCREEN_MAX_STORED && digit_seen) {
        s.params[s.param_count++] = int16_t(number);
        number = 0;
        digit_seen = false;
    }
}

void cursor_position(LocalScreen& s) {
    const int row = (s.params[0] == 0 ? 1 : s.params[0]) + s.window_top - 1;
    const int col = (s.params[1] == 0 ? 1 : s.params[1]) + s.window_left - 1;
    s.cursor_row = int16_t(std::min(row, int(s.window_bottom)));
    s.cursor_col = int16_t(std::min(col, int(s.window_right)));
    screen_locate_cell(s);
}
void cursor_up(LocalScreen& s) {
    s.cursor_row = int16_t(std::max(s.cursor_row - count_param(s), int(s.window_top)));
    screen_locate_cell(s);
}
void cursor_down(LocalScreen& s) {  // stops at the bottom, never scrolls
    s.cursor_row = int16_t(std::min(s.cursor_row + count_param(s), int(s.window_bottom)));
    screen_locate_cell(s);
}
void cursor_forward(LocalScreen& s) {
    s.cursor_col = int16_t(std::min(s.cursor_col + count_param(s), int(s.window_right)));
    screen_locate_cell(s);
}
void cursor_back(LocalScreen& s) {
    s.cursor_col = int16_t(std::max(s.cursor_col - count_param(s), int(s.window_left)));
    screen_locate_cell(s);
}
void save_cursor(LocalScreen& s) {
    s.saved_col = s.cursor_col;
    s.saved_row = s.cursor_row;
}
void restore_cursor(LocalScreen& s) {
    s.cursor_col = s.saved_col;
    s.cursor_row = s.saved_row;
    screen_locate_cell(s);
}
void erase_display(LocalScreen& s) { screen_clear_window(s); }  // whole window, whatever the parameter
void erase_line(LocalScreen& s) { screen_blank_to_right(s); }   // to the right edge, whatever the parameter
void no_report(LocalScreen&) {}

// Each value keeps some attribute bits and sets others; a colour value also
// sets the mapped colour, shifted into place.
struct Rendition {
    uint8_t keep = 0xFF, set = 0, colour_shift = 0, colour_mask = 0;
    bool swap = false;
    uint8_t colour = 0;  // the ANSI colour a value names: its last digit
};

constexpr std::array<Rendition, 48> RENDITION = [] {
    std::array<Rendition, 48> t{};  // any value not listed is ignored
    t[0] = {0x00, 0x07};
    t[1] = {0xFF, 0x08};
    t[5] = {0xFF, 0x80};
    t[7].swap = true;  // at once, not a mode: a second 7 swaps back
    for (int v = 30; v <= 37; ++v) t[v] = {0xF8, 0, 0, 0x07, false, uint8_t(v - 30)};
    for (int v = 40; v <= 47; ++v) t[v] = {0x8F, 0, 4, 0x70, false, uint8_t(v - 40)};
    return t;
}();

void graphic_rendition(LocalScreen& s) {
    if (s.param_count == 0) {
        s.params[0] = 0;
        s.param_count = 1;
    }
    unsigned a = s.attribute;
    for (int i = 0; i < s.param_count; ++i) {
        const int v = s.params[i];
        if (v < 0 || v >= int(RENDITION.size())) continue;
        const Rendition& r = RENDITION[v];
        const unsigned colour = unsigned(s.color_map[r.colour]) << r.colour_shift;
        a = (a & r.keep) | r.set | (colour & r.colour_mask);
        if (r.swap) a = (a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4);
    }
    s.attribute = uint16_t(a & 0xFF);
}

struct Final {
    void (*run)(LocalScreen&) = nullptr;  // nullptr: not a final byte we know; shown as text
    bool store = false;
};

constexpr std::array<Final, 256> FINALS = [] {
    std::array<Final, 256> t{};
    t['H'] = t['f'] = {cursor_position, true};
    t['A'] = {cursor_up, true};
    t['B'] = {cursor_down, true};
    t['C'] = {cursor_forward, true};
    t['D'] = {cursor_back, true};
    t['s'] = {save_cursor, false};
    t['u'] = {restore_cursor, false};
    t['J'] = {erase_display, false};
    t['K'] = {erase_line, false};
    t['m'] = {graphic_rendition, true};
    t['n'] = {no_report, false};
    return t;
}();

void end_and_show(LocalScreen& s, uint8_t b) {
    s.parse_state = ParseState::NORMAL;
    screen_ordinary_byte(s, b);
}

// The byte that ends a sequence: anything but a digit below the number limit
// or a separator.
void sequence_end(LocalScreen& s, uint8_t b) {
    if (b >= '0' && b <= '9') return end_and_show(s, b);  // the number is at its limit
    if (b == 'M') {
        s.parse_state = ParseState::MUSIC;
        s.music_state = 1;
        return;
    }
    const Final& f = FINALS[b];
    if (!f.run) return end_and_show(s, b);  // private and intermediate bytes too
    if (f.store) store_param(s, s.number, s.digit_seen);
    s.parse_state = ParseState::NORMAL;
    f.run(s);
}

}  // namespace

const uint8_t* screen_sequence_run(LocalScreen& s, const uint8_t* p, const uint8_t* end) {
    // hot: digits and separators in registers; the byte that ends the run ends the sequence
    int number = s.number;
    bool digit_seen = s.digit_seen;
    while (p < end) {
        const unsigned digit = unsigned(*p) - '0';
        if (digit <= 9 && number < SCREEN_NUMBER_LIMIT) {
            number = number * 10 + int(digit);
            digit_seen = true;
        } else if (*p == ';') {
            store_param(s, number, digit_seen);
        } else {
            break;
        }
        ++p;
    }
    s.number = int16_t(number);
    s.digit_seen = digit_seen;
    if (p < end) sequence_end(s, *p++);
    return p;
}

void screen_music_byte(LocalScreen& s, uint8_t b) {
    if (s.music_state == 1) {
        if (b == 'F') {
            s.music_state = 2;
            return;
        }
        s.music_state = 0;
        return end_and_show(s, b);
    }
    if (b == 0x0E || b == 0x1B) {  // ^N closes the music; an ESC closes it and starts anew
        s.music_state = 0;
        s.parse_state = ParseState::NORMAL;
        if (b == 0x1B) screen_ordinary_byte(s, b);
    }
}
