// ANSI control sequences (ESC [ ...), graphic rendition and swallowed ANSI music.
#include <algorithm>
#include <array>

#include "io/screen.h"

namespace {

LocalScreen& s = local_screen;

// An explicit 0 moves by one, as a missing parameter does through its preset of 1.
int count_param() { return s.params[0] == 0 ? 1 : s.params[0]; }

// Stores a number only if digits were seen, so an empty field takes no slot: ESC [ ; 5 H stores 5
// first and goes to row 5, column 1.
void store_param() {
    if (s.param_count < SCREEN_MAX_STORED && s.digit_seen) {
        s.params[s.param_count++] = s.number;
        s.number = 0;
        s.digit_seen = false;
    }
}

// Positions count from the window's corner: in a window whose top is row 3, row 2 means screen row
// 4. Only the far edges need a limit, as the parameters are never negative.
void cursor_position() {
    const int row = (s.params[0] == 0 ? 1 : s.params[0]) + s.window_top - 1;
    const int col = (s.params[1] == 0 ? 1 : s.params[1]) + s.window_left - 1;
    s.cursor_row = int16_t(std::min(row, int(s.window_bottom)));
    s.cursor_col = int16_t(std::min(col, int(s.window_right)));
    screen_locate_cell();
}
void cursor_up() {
    s.cursor_row = int16_t(std::max(s.cursor_row - count_param(), int(s.window_top)));
    screen_locate_cell();
}
void cursor_down() {  // stops at the bottom, never scrolls
    s.cursor_row = int16_t(std::min(s.cursor_row + count_param(), int(s.window_bottom)));
    screen_locate_cell();
}
void cursor_forward() {
    s.cursor_col = int16_t(std::min(s.cursor_col + count_param(), int(s.window_right)));
    screen_locate_cell();
}
void cursor_back() {
    s.cursor_col = int16_t(std::max(s.cursor_col - count_param(), int(s.window_left)));
    screen_locate_cell();
}
void save_cursor() {
    s.saved_col = s.cursor_col;
    s.saved_row = s.cursor_row;
}
// With nothing saved since the window was last set, this goes to its top left corner.
void restore_cursor() {
    s.cursor_col = s.saved_col;
    s.cursor_row = s.saved_row;
    screen_locate_cell();
}
void erase_display() { screen_clear_window(); }  // whole window, whatever the parameter
void erase_line() { screen_blank_to_right(); }   // to the right edge, whatever the parameter
void no_report() {}

enum Rendition : uint8_t { IGNORED, RESET, BRIGHT, BLINK, SWAP, FOREGROUND, BACKGROUND };

constexpr std::array<uint8_t, 48> RENDITION = [] {
    std::array<uint8_t, 48> t{};
    t[0] = RESET;
    t[1] = BRIGHT;
    t[5] = BLINK;
    t[7] = SWAP;
    for (int v = 30; v <= 37; ++v) t[v] = FOREGROUND;
    for (int v = 40; v <= 47; ++v) t[v] = BACKGROUND;
    return t;
}();

// Applies the parameters from left to right on a copy of the attribute. ESC [ 1 ; 31 m from 07h
// first gives 0Fh, then 0Ch: bright red on black.
void graphic_rendition() {
    if (s.param_count == 0) {
        // A bare ESC [ m means reset; the preset of 1 in this slot would otherwise read as bright.
        s.params[0] = 0;
        s.param_count = 1;
    }
    unsigned a = s.attribute;
    for (int i = 0; i < s.param_count; ++i) {
        const int v = s.params[i];
        // A parameter can reach 1989, far beyond the table's 48 entries, so the range is tested
        // before the lookup.
        switch (v >= 0 && v < int(RENDITION.size()) ? RENDITION[v] : uint8_t(IGNORED)) {
        case RESET: a = 7; break;
        case BRIGHT: a |= 0x08; break;
        case BLINK: a |= 0x80; break;
        // Swaps the two colours and leaves the bright and blink bits in place: 1Eh becomes 69h,
        // and a second swap gives 1Eh back.
        case SWAP: a = (a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4); break;  // not a mode
        case FOREGROUND: a = (a & 0xF8) | unsigned(s.color_map[v - 30]); break;
        case BACKGROUND: a = (a & 0x8F) | (unsigned(s.color_map[v - 40]) << 4); break;
        default: break;
        }
    }
    s.attribute = uint16_t(a & 0xFF);
}

// store is set for commands that read parameters: the last number has no semicolon after it and
// must be put in its slot before run.
struct Final {
    void (*run)() = nullptr;  // nullptr: not a final byte we know; shown as text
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

// Leaves the sequence, then gives the byte its ordinary meaning, so a carriage return still
// returns and an ESC starts a new sequence.
void end_and_show(uint8_t b) {
    s.parse_state = ParseState::NORMAL;
    screen_ordinary_byte(b);
}

}  // namespace

void screen_sequence_byte(uint8_t b) {
    if (b >= '0' && b <= '9') {
        // The test comes before the digit is added: 198 still takes a 9 and becomes 1989, while
        // 199 ends the sequence and the new digit is shown as text.
        if (s.number >= SCREEN_NUMBER_LIMIT) return end_and_show(b);
        s.number = int16_t(s.number * 10 + (b - '0'));
        s.digit_seen = true;
        return;
    }
    if (b == ';') return store_param();
    if (b == 'M') {
        s.music_state = 1;
        return;
    }
    const Final& f = FINALS[b];
    if (!f.run) return end_and_show(b);  // private and intermediate bytes too
    if (f.store) store_param();
    // Back to NORMAL before the command runs, so the next byte is text again.
    s.parse_state = ParseState::NORMAL;
    f.run();
}

// The parse state stays SEQUENCE throughout, and music_state alone leads the bytes here. After ESC
// [ M only an F opens the music; another byte ends the sequence and is handled as ordinary input.
// Inside the music everything is swallowed up to the closing byte.
void screen_music_byte(uint8_t b) {
    if (s.music_state == 1) {
        if (b == 'F') {
            s.music_state = 2;
            return;
        }
        s.music_state = 0;
        return end_and_show(b);
    }
    if (b == 0x0E || b == 0x1B) {  // ^N closes the music; an ESC closes it and starts anew
        s.music_state = 0;
        s.parse_state = ParseState::NORMAL;
        // The ESC is passed on to open its own sequence; ^N is simply dropped.
        if (b == 0x1B) screen_ordinary_byte(b);
    }
}
