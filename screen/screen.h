// The local screen emulator: ANSI and AVATAR bytes in, cells out, inside a
// window above the status area. A LocalScreen is a value: it owns its parser
// state and the page it draws into, and any number of them live side by side.
// What it shows is read from its fields: cells, cursor_row and cursor_col (the
// cursor it leaves), attribute (the colours in force).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/video_cells.h"

// What the next byte belongs to: text, the byte after an ESC, an open
// control sequence (ESC [), an AVATAR command's bytes, or music (ESC [ M).
enum class ParseState : uint8_t { NORMAL, ESCAPE, CONTROL_SEQUENCE, AVATAR, MUSIC };

constexpr int SCREEN_PARAMS = 11;  // params slots; at most 10 are ever stored
constexpr int SCREEN_MAX_STORED = 10;
constexpr int AVATAR_BYTES_MAX = 255;  // one length byte announces at most this many

// A byte string that cannot outgrow what one AVATAR length byte can announce.
struct AvatarBytes {
    uint8_t bytes[AVATAR_BYTES_MAX] = {};
    uint16_t length = 0;
    void clear() { length = 0; }
    void push(uint8_t b) {
        if (length < AVATAR_BYTES_MAX) bytes[length++] = b;
    }
    bool operator==(const AvatarBytes&) const = default;
};

struct RepeatWork;

struct LocalScreen {
    int16_t cursor_col = 0, cursor_row = 0;  // 1-based, kept inside the window
    int16_t window_left = 0, window_top = 0, window_right = 0, window_bottom = 0;
    int16_t saved_col = 0, saved_row = 0;
    uint16_t attribute = 0;     // low 8 bits used
    int16_t color_map[8] = {};  // ANSI colour index to PC colour
    uint16_t cell_offset = 0;   // byte offset of the cursor cell in cells
    uint16_t row_bytes = 0;
    ParseState parse_state = ParseState::NORMAL;
    int16_t music_state = 0;      // 0 none, 1 after ESC [ M, 2 inside music text
    bool avatar_on = false;       // AVATAR commands are obeyed
    int16_t window_last_row = 0;  // last row of the door's window
    // AVATAR layer
    int16_t avatar_need = 0;  // 0 none open, -1 command byte next, n > 0 bytes to collect
    uint16_t avatar_command = 0;
    AvatarBytes collected;
    AvatarBytes pattern;
    bool insert_mode = false;
    // control-sequence parser
    int16_t params[SCREEN_PARAMS] = {};
    int16_t param_count = 0;
    int16_t number = 0;
    bool digit_seen = false;
    // the repeat command being replayed, only while one is
    RepeatWork* repeat = nullptr;
    VideoCells cells;

    bool operator==(const LocalScreen&) const = default;
};

// The door's settings for a screen, then screen_reset; the cells are kept.
void screen_init(LocalScreen& s, int window_last_row, bool avatar_on);
// Initial state; window (1, 1, 80, window_last_row); the cells are kept.
void screen_reset(LocalScreen& s);
// Interprets the bytes. A screen never reset is reset first: its all-zero
// state would address cells off the page.
void screen_feed(LocalScreen& s, std::string_view bytes);
// Sets the window (the full screen when it does not fit) and homes the cursor.
void screen_set_window(LocalScreen& s, int left, int top, int right, int bottom);
// Blanks the window in the current attribute, cursor to its top-left.
void screen_clear_window(LocalScreen& s);
