// AVATAR commands (^V ...), the ^Y repeat character and the repeat pattern.
#include <algorithm>
#include <array>
#include <cstring>

#include "io/screen.h"
#include "platform/video.h"

namespace {

LocalScreen& s = local_screen;

const uint8_t* arg() { return s.collected.bytes; }

uint8_t* cell_at(int row, int col) { return video_memory + (row - 1) * s.row_bytes + (col - 1) * 2; }

// The work left to the repeat command being replayed, and the storage its
// expansions live in; nested replays take from the same budget and arena.
struct RepeatWork {
    int32_t left = 0;
    int depth = 0;
    int32_t arena_used = 0;
};
RepeatWork repeat_work;
uint8_t repeat_arena[REPEAT_WORK_LIMIT];

bool take_work(int32_t n) {
    if (n > repeat_work.left) return false;
    repeat_work.left -= n;
    return true;
}

void set_attribute() { s.attribute = arg()[0]; }
void set_blink() { s.attribute |= 0x80; }
void row_up() {
    s.cursor_row = std::max<int16_t>(int16_t(s.cursor_row - 1), s.window_top);
    screen_locate_cell();
}
void row_down() {  // stops at the bottom, never scrolls
    s.cursor_row = std::min<int16_t>(int16_t(s.cursor_row + 1), s.window_bottom);
    screen_locate_cell();
}
void col_left() {
    s.cursor_col = std::max<int16_t>(int16_t(s.cursor_col - 1), s.window_left);
    screen_locate_cell();
}
void col_right() {
    s.cursor_col = std::min<int16_t>(int16_t(s.cursor_col + 1), s.window_right);
    screen_locate_cell();
}
void clear_to_end() { screen_blank_to_right(); }
void goto_cell() {  // screen coordinates, unlike ESC [ H
    int16_t row = arg()[0], col = arg()[1];
    screen_clip_to_window(col, row);
    s.cursor_row = row;
    s.cursor_col = col;
    screen_locate_cell();
}
void insert_on() { s.insert_mode = true; }

// After clipping every corner lies inside the window; corners the wrong way
// round make the video service change nothing.
void scroll_area(int direction) {
    int16_t top = arg()[1], left = arg()[2], bottom = arg()[3], right = arg()[4];
    screen_clip_to_window(left, top);
    screen_clip_to_window(right, bottom);
    screen_scroll_area(direction, top, left, bottom, right, arg()[0], uint8_t(s.attribute));
}
void scroll_area_up() { scroll_area(0); }
void scroll_area_down() { scroll_area(1); }

void clear_area() {
    int16_t row = int16_t(s.cursor_row + arg()[1]), col = int16_t(s.cursor_col + arg()[2]);
    screen_clip_to_window(col, row);
    screen_scroll_area(0, s.cursor_row, s.cursor_col, row, col, 0, arg()[0]);
}

void fill_area() {
    const int h = std::min(s.cursor_row + arg()[2], int(s.window_bottom)) - s.cursor_row;
    const int w = std::min(s.cursor_col + arg()[3], int(s.window_right)) - s.cursor_col;
    for (int r = 0; r < h; ++r) {
        uint8_t* cell = cell_at(s.cursor_row + r, s.cursor_col);
        for (int k = 0; k < w; ++k, cell += 2) {
            cell[0] = arg()[1];
            cell[1] = arg()[0];
        }
    }
}

void delete_char() {
    uint8_t* cell = cell_at(s.cursor_row, s.cursor_col);
    const int moved = s.window_right - s.cursor_col;
    std::memmove(cell, cell + 2, size_t(moved) * 2);
    cell[moved * 2] = ' ';
    cell[moved * 2 + 1] = uint8_t(s.attribute);
}

void collect_more(int16_t need, uint16_t command) {
    s.avatar_need = need;
    s.avatar_command = command;
    s.collected.clear();
    s.parse_state = ParseState::SEQUENCE;
}

void pattern_length() {
    const int n = arg()[0];
    // an empty pattern still takes its count byte, and repeats nothing
    if (n == 0) {
        s.pattern.clear();
        collect_more(1, AVATAR_PATTERN_COUNT);
    } else {
        collect_more(int16_t(n), AVATAR_PATTERN_BYTES);
    }
}

void pattern_bytes() {
    s.pattern = s.collected;
    collect_more(1, AVATAR_PATTERN_COUNT);
}

void pattern_count() {
    const int count = arg()[0];
    const int length = s.pattern.length;
    // emptied first: a replay may open another pattern that outlives this one
    s.pattern.clear();
    screen_repeat_pattern(s.pattern.bytes, length, count);
    screen_locate_cell();
}

void repeat_char() {
    const uint8_t c = arg()[0];
    int count = arg()[1];
    if (repeat_work.depth > 0) {  // inside a replay the count is part of the replay's work
        count = std::min<int32_t>(count, repeat_work.left);
        repeat_work.left -= count;
    }
    for (int i = 0; i < count; ++i) screen_store_advance(c);  // never interpreted, never inserted
}

struct AvatarCommand {
    void (*run)() = nullptr;  // nullptr: not a command; the byte is shown
    int16_t args = 0;
    bool keeps_insert = false;
};

constexpr std::array<AvatarCommand, 256> COMMANDS = [] {
    std::array<AvatarCommand, 256> t{};
    t[0x01] = {set_attribute, 1};
    t[0x02] = {set_blink};
    t[0x03] = {row_up};
    t[0x04] = {row_down};
    t[0x05] = {col_left};
    t[0x06] = {col_right};
    t[0x07] = {clear_to_end};
    t[0x08] = {goto_cell, 2};
    t[0x09] = {insert_on, 0, true};
    t[0x0A] = {scroll_area_up, 5};
    t[0x0B] = {scroll_area_down, 5};
    t[0x0C] = {clear_area, 3};
    t[0x0D] = {fill_area, 4};
    t[0x0E] = {delete_char};
    t[0x19] = {pattern_length, 1, true};
    return t;
}();

void run_collected() {
    switch (s.avatar_command) {
    case AVATAR_REPEAT_CHAR: repeat_char(); break;
    case AVATAR_PATTERN_BYTES: pattern_bytes(); break;
    case AVATAR_PATTERN_COUNT: pattern_count(); break;
    default:
        if (COMMANDS[s.avatar_command].run) COMMANDS[s.avatar_command].run();
        break;
    }
}

// Expands the nested repeat commands of a pattern into buf (capacity cap) and
// returns the expanded length. The bytes still to scan sit right-aligned in
// buf, so a replacement is put in front of them and scanned again.
int32_t expand_pattern(const uint8_t* pattern, int length, uint8_t* buf, int32_t cap) {
    length = int(std::min<int32_t>(length, cap));
    int32_t start = cap - length, out = 0;
    std::memcpy(buf + start, pattern, size_t(length));
    while (start < cap) {
        if (buf[start] == 0x16 && start + 1 < cap && buf[start + 1] == 0x19) {
            // An inner command cut off by the pattern's end loses its header and
            // the bytes after it are shown: left open it would swallow the next
            // replay and could reopen itself for ever.
            if (start + 2 >= cap) {
                start += 2;
                continue;
            }
            const int m = buf[start + 2];
            if (start + 3 + m >= cap) {
                start += 3;
                continue;
            }
            const int k = buf[start + 3 + m];
            const int32_t grown = int32_t(m) * k;
            const int32_t new_start = start + 4 + m - grown;
            if (new_start < out || !take_work(std::max<int32_t>(grown, 1))) break;  // cut here
            uint8_t body[AVATAR_BYTES_MAX];
            std::memcpy(body, buf + start + 3, size_t(m));
            for (int i = 0; i < k; ++i) std::memcpy(buf + new_start + i * m, body, size_t(m));
            start = new_start;
            continue;
        }
        buf[out++] = buf[start++];
    }
    return out;
}

}  // namespace

void screen_avatar_byte(uint8_t b) {
    if (s.avatar_need == -1) {
        s.avatar_need = 0;
        const AvatarCommand& c = COMMANDS[b];
        if (!c.run) {
            s.parse_state = ParseState::NORMAL;
            screen_ordinary_byte(b);
            return;
        }
        if (!c.keeps_insert) s.insert_mode = false;
        if (c.args == 0) {
            s.parse_state = ParseState::NORMAL;
            c.run();
            return;
        }
        collect_more(c.args, b);
        return;
    }
    s.collected.push(b);  // taken as it is: ESC, ^V and CR included
    if (s.collected.length < s.avatar_need) return;
    s.avatar_need = 0;
    s.parse_state = ParseState::NORMAL;
    run_collected();
}

void screen_repeat_pattern(const uint8_t* pattern, int length, int count) {
    RepeatWork& w = repeat_work;
    if (w.depth == 0) {
        w.left = REPEAT_WORK_LIMIT;
        w.arena_used = 0;
    } else if (w.depth >= REPEAT_DEPTH_LIMIT) {
        return;
    }
    if (length <= 0 || count <= 0) return;
    ++w.depth;
    uint8_t* expanded = repeat_arena + w.arena_used;
    const int32_t n = expand_pattern(pattern, length, expanded, REPEAT_WORK_LIMIT - w.arena_used);
    w.arena_used += n;
    for (int r = 0; r < count && w.left > 0; ++r) {
        for (int32_t i = 0; i < n && w.left > 0; ++i) {
            --w.left;
            screen_put_byte(expanded[i]);
        }
    }
    w.arena_used -= n;
    --w.depth;
}
