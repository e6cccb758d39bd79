// AVATAR commands (^V ...), the ^Y repeat character and the repeat pattern.
#include <algorithm>
#include <array>
#include <cstring>

#include "screen/screen_steps.h"

namespace {

const uint8_t* arg(const LocalScreen& s) { return s.collected.bytes; }

uint8_t* cell_at(LocalScreen& s, int row, int col) { return s.cells.bytes + (row - 1) * s.row_bytes + (col - 1) * 2; }

void set_attribute(LocalScreen& s) { s.attribute = arg(s)[0]; }
void set_blink(LocalScreen& s) { s.attribute |= 0x80; }
void row_up(LocalScreen& s) {
    s.cursor_row = std::max<int16_t>(int16_t(s.cursor_row - 1), s.window_top);
    screen_locate_cell(s);
}
void row_down(LocalScreen& s) {  // stops at the bottom, never scrolls
    s.cursor_row = std::min<int16_t>(int16_t(s.cursor_row + 1), s.window_bottom);
    screen_locate_cell(s);
}
void col_left(LocalScreen& s) {
    s.cursor_col = std::max<int16_t>(int16_t(s.cursor_col - 1), s.window_left);
    screen_locate_cell(s);
}
void col_right(LocalScreen& s) {
    s.cursor_col = std::min<int16_t>(int16_t(s.cursor_col + 1), s.window_right);
    screen_locate_cell(s);
}
void clear_to_end(LocalScreen& s) { screen_blank_to_right(s); }
void goto_cell(LocalScreen& s) {  // screen coordinates, unlike ESC [ H
    int16_t row = arg(s)[0], col = arg(s)[1];
    screen_clip_to_window(s, col, row);
    s.cursor_row = row;
    s.cursor_col = col;
    screen_locate_cell(s);
}
void insert_on(LocalScreen& s) { s.insert_mode = true; }

// After clipping every corner lies inside the window; corners the wrong way
// round make the video service change nothing.
void scroll_area(LocalScreen& s, int direction) {
    int16_t top = arg(s)[1], left = arg(s)[2], bottom = arg(s)[3], right = arg(s)[4];
    screen_clip_to_window(s, left, top);
    screen_clip_to_window(s, right, bottom);
    screen_scroll_area(s, direction, top, left, bottom, right, arg(s)[0], uint8_t(s.attribute));
}
void scroll_area_up(LocalScreen& s) { scroll_area(s, 0); }
void scroll_area_down(LocalScreen& s) { scroll_area(s, 1); }

void clear_area(LocalScreen& s) {
    int16_t row = int16_t(s.cursor_row + arg(s)[1]), col = int16_t(s.cursor_col + arg(s)[2]);
    screen_clip_to_window(s, col, row);
    screen_scroll_area(s, 0, s.cursor_row, s.cursor_col, row, col, 0, arg(s)[0]);
}

void fill_area(LocalScreen& s) {
    const int h = std::min(s.cursor_row + arg(s)[2], int(s.window_bottom)) - s.cursor_row;
    const int w = std::min(s.cursor_col + arg(s)[3], int(s.window_right)) - s.cursor_col;
    screen_charge_work(s, std::max(h, 1));
    for (int r = 0; r < h; ++r) video_fill_cells(cell_at(s, s.cursor_row + r, s.cursor_col), w, arg(s)[1], arg(s)[0]);
}

void delete_char(LocalScreen& s) {
    uint8_t* cell = cell_at(s, s.cursor_row, s.cursor_col);
    const int moved = s.window_right - s.cursor_col;
    std::memmove(cell, cell + 2, size_t(moved) * 2);
    cell[moved * 2] = ' ';
    cell[moved * 2 + 1] = uint8_t(s.attribute);
}

void collect_more(LocalScreen& s, int16_t need, uint16_t command) {
    s.avatar_need = need;
    s.avatar_command = command;
    s.collected.clear();
    s.parse_state = ParseState::AVATAR;
}

void pattern_length(LocalScreen& s) {
    const int n = arg(s)[0];
    // an empty pattern still takes its count byte, and repeats nothing
    if (n == 0) {
        s.pattern.clear();
        collect_more(s, 1, AVATAR_PATTERN_COUNT);
    } else {
        collect_more(s, int16_t(n), AVATAR_PATTERN_BYTES);
    }
}

void pattern_bytes(LocalScreen& s) {
    s.pattern = s.collected;
    collect_more(s, 1, AVATAR_PATTERN_COUNT);
}

void pattern_count(LocalScreen& s) {
    const int count = arg(s)[0];
    const int length = s.pattern.length;
    // emptied first: a replay may open another pattern that outlives this one
    s.pattern.clear();
    screen_repeat_pattern(s, s.pattern.bytes, length, count);
    screen_locate_cell(s);
}

void repeat_char(LocalScreen& s) {
    const uint8_t c = arg(s)[0];
    int count = arg(s)[1];
    if (s.repeat) {  // inside a replay the count is part of the replay's work
        count = int(std::clamp<int32_t>(s.repeat->left, 0, count));
        s.repeat->left -= count;
    }
    for (int i = 0; i < count; ++i) screen_store_advance(s, c);  // never interpreted, never inserted
}

struct AvatarCommand {
    void (*run)(LocalScreen&) = nullptr;  // nullptr: not a command; the byte is shown
    bool keeps_insert = false;
};

constexpr std::array<AvatarCommand, 256> COMMANDS = [] {
    std::array<AvatarCommand, 256> t{};
    t[0x01] = {set_attribute};
    t[0x02] = {set_blink};
    t[0x03] = {row_up};
    t[0x04] = {row_down};
    t[0x05] = {col_left};
    t[0x06] = {col_right};
    t[0x07] = {clear_to_end};
    t[0x08] = {goto_cell};
    t[0x09] = {insert_on, true};
    t[0x0A] = {scroll_area_up};
    t[0x0B] = {scroll_area_down};
    t[0x0C] = {clear_area};
    t[0x0D] = {fill_area};
    t[0x0E] = {delete_char};
    t[0x19] = {pattern_length, true};
    return t;
}();

void run_collected(LocalScreen& s) {
    switch (s.avatar_command) {
    case AVATAR_REPEAT_CHAR: repeat_char(s); break;
    case AVATAR_PATTERN_BYTES: pattern_bytes(s); break;
    case AVATAR_PATTERN_COUNT: pattern_count(s); break;
    default:
        if (COMMANDS[s.avatar_command].run) COMMANDS[s.avatar_command].run(s);
        break;
    }
}

// Expands the nested repeat commands of a pattern into buf (capacity cap) and
// returns the expanded length; allowance is the work it may do and is charged.
// The bytes still to scan sit right-aligned in buf, so a replacement is put in
// front of them and scanned again.
int32_t expand_pattern(const uint8_t* pattern, int length, uint8_t* buf, int32_t cap, int32_t& allowance) {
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
            const int32_t cost = std::max<int32_t>(grown, 1);
            if (new_start < out || cost > allowance) break;  // past the bound: cut here
            allowance -= cost;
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

// One replay of a pattern, nested or not, on the outermost command's budget.
void replay(LocalScreen& s, RepeatWork& w, const uint8_t* pattern, int length, int count) {
    if (length <= 0 || count <= 0 || w.left <= 0) return;
    ++w.depth;
    // at most half the work left goes to expanding, so the replay always shows something
    uint8_t* expanded = w.arena + w.arena_used;
    int32_t allowance = w.left / 2;
    const int32_t cap = std::min(int32_t(sizeof w.arena) - w.arena_used, allowance);
    const int32_t n = expand_pattern(pattern, length, expanded, cap, allowance);
    w.left -= w.left / 2 - allowance;
    w.arena_used += n;
    // in slices, so that the work the bytes set off is counted as it is done
    constexpr int32_t SLICE = 64;
    for (int r = 0; r < count && w.left > 0; ++r) {
        for (int32_t i = 0; i < n && w.left > 0; i += SLICE) {
            const int32_t take = std::min({SLICE, n - i, w.left});
            w.left -= take;  // charged first: nested work comes out of the rest
            screen_run(s, expanded + i, expanded + i + take);
        }
    }
    w.arena_used -= n;
    --w.depth;
}

}  // namespace

void screen_avatar_byte(LocalScreen& s, uint8_t b) {
    if (s.avatar_need == -1) {
        s.avatar_need = 0;
        const AvatarCommand& c = COMMANDS[b];
        if (!c.run) {
            s.parse_state = ParseState::NORMAL;
            screen_ordinary_byte(s, b);
            return;
        }
        if (!c.keeps_insert) s.insert_mode = false;
        const int16_t args = avatar_argument_bytes(b);
        if (args == 0) {
            s.parse_state = ParseState::NORMAL;
            c.run(s);
            return;
        }
        collect_more(s, args, b);
        return;
    }
    s.collected.push(b);  // taken as it is: ESC, ^V and CR included
    if (s.collected.length < s.avatar_need) return;
    s.avatar_need = 0;
    s.parse_state = ParseState::NORMAL;
    run_collected(s);
}

void screen_repeat_pattern(LocalScreen& s, const uint8_t* pattern, int length, int count) {
    if (s.repeat) {
        if (s.repeat->depth < REPEAT_DEPTH_LIMIT) replay(s, *s.repeat, pattern, length, count);
        return;
    }
    RepeatWork work;  // the arena is left uninitialised: only what is expanded is read
    s.repeat = &work;
    replay(s, work, pattern, length, count);
    s.repeat = nullptr;
}
