// The emulator's state, the byte dispatcher, ordinary bytes and the cell and
// window operations on the screen's own page.
// Speed: make bench, bench/screen_bench.cpp (beside libvterm and a cell loop); hot: marks a shape kept for it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "screen/screen_steps.h"

#ifdef __SSE2__  // every x86-64 has it; other machines take the plain loops
#include <emmintrin.h>
#endif

namespace {

enum Ordinary : uint8_t {
    PRINT,
    AVATAR_START,
    REPEAT_START,
    FORM_FEED,
    ESCAPE_START,
    CARRIAGE_RETURN,
    LINE_FEED,
    BACKSPACE,
    TAB
};

constexpr std::array<uint8_t, 256> ORDINARY = [] {
    std::array<uint8_t, 256> t{};  // PRINT everywhere else, 00h, 07h and 80h-FFh included
    t[0x16] = AVATAR_START;
    t[0x19] = REPEAT_START;
    t[0x0C] = FORM_FEED;
    t[0x1B] = ESCAPE_START;
    t[0x0D] = CARRIAGE_RETURN;
    t[0x0A] = LINE_FEED;
    t[0x08] = BACKSPACE;
    t[0x09] = TAB;
    return t;
}();

constexpr int16_t ANSI_TO_PC_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void line_feed(LocalScreen& s) {
    if (++s.cursor_row > s.window_bottom) {
        s.cursor_row = s.window_bottom;
        screen_scroll_up(s);
    }
    screen_locate_cell(s);
}

void begin_avatar(LocalScreen& s, int16_t need, uint16_t command) {
    if (!s.avatar_on) return;  // dropped
    s.avatar_need = need;
    s.avatar_command = command;
    s.collected.clear();
    s.parse_state = ParseState::AVATAR;
}

void start_escape(LocalScreen& s) {
    s.parse_state = ParseState::ESCAPE;
    s.avatar_need = 0;
}

// The byte after an ESC: [ opens a control sequence, anything else is an
// ordinary byte and the ESC is dropped.
void escape_byte(LocalScreen& s, uint8_t b) {
    if (b != '[') {
        s.parse_state = ParseState::NORMAL;
        return screen_ordinary_byte(s, b);
    }
    s.parse_state = ParseState::CONTROL_SEQUENCE;
    s.number = 0;
    s.param_count = 0;
    s.digit_seen = false;
    for (int16_t& p : s.params) p = 1;
}

#ifdef __SSE2__
// Which of sixteen bytes are below 20h, a bit each: those where
// min(byte, 1Fh) is the byte itself.
unsigned controls_among(__m128i x) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x)));
}
#else
// Whether any of eight bytes is below 20h: the usual test on a word, exact
// for whether any is, though not for which.
bool any_control(uint64_t x) { return ((x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull) != 0; }
#endif

// The length of the text from q: bytes up to the first one below 20h.
size_t text_length(const uint8_t* q, const uint8_t* end) {
    const uint8_t* const from = q;
#ifdef __SSE2__
    for (; end - q >= 16; q += 16) {
        const unsigned controls = controls_among(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
        if (controls) return size_t(q - from) + size_t(std::countr_zero(controls));
    }
#else
    for (; end - q >= 8; q += 8) {
        uint64_t x;
        std::memcpy(&x, q, 8);
        if (any_control(x)) break;
    }
#endif
    while (q < end && *q >= 0x20) ++q;
    return size_t(q - from);
}

// Stores the text of [q, stop) up to the first byte below 20h, each character
// beside attr, and returns how many it stored.
// hot: the emulator's loop, text being most of what a door sends
size_t store_text(uint8_t* cell, const uint8_t* q, const uint8_t* stop, uint8_t attr) {
    const uint8_t* const from = q;
#ifdef __SSE2__
    // hot: sixteen characters a step, stored with the attribute as 32 bytes of cells
    const __m128i a = _mm_set1_epi8(char(attr));
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    while (stop - q >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const unsigned controls = controls_among(x);
        __m128i lo = _mm_unpacklo_epi8(x, a), hi = _mm_unpackhi_epi8(x, a);
        auto* out = reinterpret_cast<__m128i*>(cell);
        if (controls == 0) {
            _mm_storeu_si128(out, lo);
            _mm_storeu_si128(out + 1, hi);
            q += 16;
            cell += 32;
            continue;
        }
        // The text ends among these sixteen: the cells past it are stored back
        // as they were, all inside the window's row (stop is at its edge or before).
        const int n = std::countr_zero(controls);
        const __m128i take = _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), index);
        const __m128i take_lo = _mm_unpacklo_epi8(take, take), take_hi = _mm_unpackhi_epi8(take, take);
        lo = _mm_or_si128(_mm_and_si128(take_lo, lo), _mm_andnot_si128(take_lo, _mm_loadu_si128(out)));
        hi = _mm_or_si128(_mm_and_si128(take_hi, hi), _mm_andnot_si128(take_hi, _mm_loadu_si128(out + 1)));
        _mm_storeu_si128(out, lo);
        _mm_storeu_si128(out + 1, hi);
        return size_t(q + n - from);
    }
#else
    // eight at a time while none of them is below 20h
    while (stop - q >= 8) {
        uint64_t x;
        std::memcpy(&x, q, 8);
        if (any_control(x)) break;
        for (int i = 0; i < 8; ++i) {
            cell[2 * i] = q[i];
            cell[2 * i + 1] = attr;
        }
        q += 8;
        cell += 16;
    }
#endif
    while (q < stop && *q >= 0x20) {
        cell[0] = *q++;
        cell[1] = attr;
        cell += 2;
    }
    return size_t(q - from);
}

// A run of plain characters from p: stored up to the window's edge in one go.
const uint8_t* plain_run(LocalScreen& s, const uint8_t* p, const uint8_t* end) {
    const uint8_t attr = uint8_t(s.attribute);
    uint8_t* cell = screen_cursor_cell(s);
    const uint8_t* stop = p + std::min<std::ptrdiff_t>(end - p, s.window_right - s.cursor_col + 1);
    const uint8_t* q = p;
    for (;;) {
        const size_t n = store_text(cell, q, stop, attr);
        q += n;
        cell += 2 * n;
        // the control bytes shown as characters (00h, 07h, ...) go on with the run
        if (q == stop || ORDINARY[*q] != PRINT) break;
        cell[0] = *q++;
        cell[1] = attr;
        cell += 2;
    }
    const int n = int(q - p);
    s.cursor_col = int16_t(s.cursor_col + n - 1);
    s.cell_offset = uint16_t(s.cell_offset + 2 * (n - 1));
    screen_advance_wrap(s);  // the last one steps and wraps as one character would
    return q;
}

// Lines of text running off the window's bottom, as scrolling output does.
// hot: the window scrolls once by all of them, not once a line, and the
// ordinary path then writes only the text that stays. The cells are the same:
// until a byte that is not text, CR or LF the cursor never moves up, so a
// line scrolled off is never written again, and each new line is blanked in
// the one attribute in force.
// p is at a line feed on the window's bottom row; returns where to go on.
const uint8_t* scroll_lines(LocalScreen& s, const uint8_t* p, const uint8_t* end) {
    const int height = s.window_bottom - s.window_top + 1;
    const int width = s.window_right - s.window_left + 1;
    // where the cursor arrives on each of the last `height` new lines
    struct Arrival {
        const uint8_t* at;  // the byte after the step to the line
        int16_t col;
    };
    Arrival last[SCREEN_ROWS];
    std::ptrdiff_t lines = 0;  // at most one a byte
    int col = s.cursor_col;
    const uint8_t* q = p;
    while (q < end) {
        const uint8_t b = *q;
        if (b == '\n') {
            last[lines++ % height] = {++q, int16_t(col)};
            continue;
        }
        if (b == '\r') {
            col = s.window_left;
            ++q;
            continue;
        }
        if (b < 0x20 && ORDINARY[b] != PRINT) break;
        // text: a new line each time it passes the right edge
        const uint8_t* const text_end = q + (b < 0x20 ? 1 : text_length(q, end));
        for (std::ptrdiff_t to_edge = s.window_right - col + 1; text_end - q >= to_edge; to_edge = width) {
            q += to_edge;
            col = s.window_left;
            last[lines++ % height] = {q, int16_t(col)};
        }
        col += int(text_end - q);
        q = text_end;
    }
    video_scroll_up(s.cells, int(std::min<std::ptrdiff_t>(lines, height)), uint8_t(s.attribute), s.window_top - 1,
                    s.window_left - 1, s.window_bottom - 1, s.window_right - 1);
    if (lines < height) {  // every line stays: the cursor is where the first step starts from
        s.cursor_row = int16_t(s.window_bottom - lines);
        screen_locate_cell(s);
        return p;
    }
    const Arrival& top = last[(lines - height) % height];  // the first line that stays, at the top
    s.cursor_row = s.window_top;
    s.cursor_col = top.col;
    screen_locate_cell(s);
    return top.at;
}

}  // namespace

void screen_run(LocalScreen& s, const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        switch (s.parse_state) {
        case ParseState::NORMAL:
            if (*p == 0x1B) {  // hot: the common way out of text, without the table
                start_escape(s);
                // and ESC [ straight on into the sequence
                if (++p < end && *p == '[') escape_byte(s, *p++);
            } else if (!s.insert_mode && ORDINARY[*p] == PRINT) {
                p = plain_run(s, p, end);
            } else if (*p == '\n' && s.cursor_row == s.window_bottom && !s.insert_mode && !s.repeat) {
                p = scroll_lines(s, p, end);  // a replay's scrolls are each charged: not taken there
            } else {
                screen_ordinary_byte(s, *p++);
            }
            break;
        case ParseState::ESCAPE: escape_byte(s, *p++); break;
        case ParseState::CONTROL_SEQUENCE: p = screen_sequence_run(s, p, end); break;
        case ParseState::AVATAR: screen_avatar_byte(s, *p++); break;
        case ParseState::MUSIC: screen_music_byte(s, *p++); break;
        }
    }
}

void screen_ordinary_byte(LocalScreen& s, uint8_t b) {
    switch (ORDINARY[b]) {
    case PRINT: screen_write_char(s, b); break;
    case AVATAR_START: begin_avatar(s, -1, 0); break;
    case REPEAT_START: begin_avatar(s, AVATAR_REPEAT_ARGUMENTS, AVATAR_REPEAT_CHAR); break;
    case FORM_FEED:
        s.attribute = 3;
        screen_clear_window(s);
        break;
    case ESCAPE_START: start_escape(s); break;
    case CARRIAGE_RETURN:
        s.cursor_col = s.window_left;
        screen_locate_cell(s);
        break;
    case LINE_FEED: line_feed(s); break;
    case BACKSPACE:
        if (s.cursor_col > s.window_left) {
            --s.cursor_col;
            screen_locate_cell(s);
            screen_cursor_cell(s)[0] = ' ';
            screen_cursor_cell(s)[1] = uint8_t(s.attribute);
        }
        break;
    case TAB:
        s.cursor_col = int16_t(std::min(s.cursor_col / 8 * 8 + 8, int(s.window_right)));
        screen_locate_cell(s);
        break;
    }
}

void screen_write_char(LocalScreen& s, uint8_t c) {
    if (s.insert_mode) {
        // shift the rest of the row right by one; the last cell falls off
        uint8_t* cell = screen_cursor_cell(s);
        for (uint8_t* p = cell + 2 * (s.window_right - s.cursor_col); p > cell; p -= 2) {
            p[0] = p[-2];
            p[1] = p[-1];
        }
    }
    screen_store_advance(s, c);
}

void screen_store_advance(LocalScreen& s, uint8_t c) {
    uint8_t* cell = screen_cursor_cell(s);
    cell[0] = c;
    cell[1] = uint8_t(s.attribute);
    screen_advance_wrap(s);
}

void screen_advance_wrap(LocalScreen& s) {
    s.cell_offset = uint16_t(s.cell_offset + 2);
    if (++s.cursor_col > s.window_right) {
        s.cursor_col = s.window_left;
        line_feed(s);
    }
}

void screen_blank_to_right(LocalScreen& s) {
    video_fill_cells(screen_cursor_cell(s), s.window_right - s.cursor_col + 1, ' ', uint8_t(s.attribute));
}

void screen_feed(LocalScreen& s, std::string_view bytes) {
    if (s.row_bytes == 0) screen_reset(s);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    screen_run(s, p, p + bytes.size());
}

void screen_init(LocalScreen& s, int window_last_row, bool avatar_on) {
    s.window_last_row = int16_t(window_last_row);
    s.avatar_on = avatar_on;
    screen_reset(s);
}

void screen_reset(LocalScreen& s) {
    s.attribute = 7;
    s.parse_state = ParseState::NORMAL;
    s.music_state = 0;
    s.avatar_need = 0;
    s.avatar_command = 0;
    s.collected.clear();
    s.pattern.clear();
    s.insert_mode = false;
    for (int i = 0; i < 8; ++i) s.color_map[i] = ANSI_TO_PC_COLOR[i];
    screen_set_window(s, 1, 1, SCREEN_COLS, s.window_last_row);
}

void screen_set_window(LocalScreen& s, int left, int top, int right, int bottom) {
    s.window_left = 1;
    s.window_top = 1;
    s.window_right = SCREEN_COLS;
    s.window_bottom = SCREEN_ROWS;
    s.row_bytes = ROW_BYTES;
    // left and top below 1 would put the cursor off the screen
    if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= SCREEN_COLS && bottom <= SCREEN_ROWS) {
        s.window_left = int16_t(left);
        s.window_top = int16_t(top);
        s.window_right = int16_t(right);
        s.window_bottom = int16_t(bottom);
    }
    s.cursor_col = s.saved_col = s.window_left;
    s.cursor_row = s.saved_row = s.window_top;
    screen_locate_cell(s);
}

void screen_clear_window(LocalScreen& s) {
    screen_charge_work(s, s.window_bottom - s.window_top + 1);
    for (int row = s.window_top; row <= s.window_bottom; ++row)
        video_fill_cells(s.cells.bytes + (row - 1) * s.row_bytes + (s.window_left - 1) * 2,
                         s.window_right - s.window_left + 1, ' ', uint8_t(s.attribute));
    s.cursor_col = s.window_left;
    s.cursor_row = s.window_top;
    screen_locate_cell(s);
}

void screen_scroll_up(LocalScreen& s) {
    screen_charge_work(s, s.window_bottom - s.window_top + 1);
    video_scroll_up(s.cells, 1, uint8_t(s.attribute), s.window_top - 1, s.window_left - 1, s.window_bottom - 1,
                    s.window_right - 1);
}

void screen_scroll_area(LocalScreen& s, int direction, int top, int left, int bottom, int right, int lines,
                        uint8_t attribute) {
    if (lines == 0) lines = s.window_last_row;
    screen_charge_work(s, std::max(bottom - top + 1, 1));
    if (direction == 1)
        video_scroll_down(s.cells, lines, attribute, top - 1, left - 1, bottom - 1, right - 1);
    else
        video_scroll_up(s.cells, lines, attribute, top - 1, left - 1, bottom - 1, right - 1);
}

void screen_clip_to_window(const LocalScreen& s, int16_t& column, int16_t& row) {
    column = std::clamp(column, s.window_left, s.window_right);
    row = std::clamp(row, s.window_top, s.window_bottom);
}
