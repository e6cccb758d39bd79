// The local screen emulator: ANSI and AVATAR text painted into video memory,
// inside a window above the status area.
#pragma once
#include <cstdint>
#include <string_view>

enum class ParseState : uint8_t { NORMAL, ESCAPE, SEQUENCE };

constexpr int SCREEN_PARAMS = 11;      // params slots; at most 10 are ever stored
constexpr int SCREEN_MAX_STORED = 10;
constexpr int SCREEN_NUMBER_LIMIT = 199;  // a digit arriving at this value ends the sequence
constexpr int AVATAR_BYTES_MAX = 255;  // one length byte announces at most this many

// Internal codes of avatar_command besides the command bytes themselves.
constexpr uint16_t AVATAR_REPEAT_CHAR = 26;
constexpr uint16_t AVATAR_PATTERN_BYTES = 27;
constexpr uint16_t AVATAR_PATTERN_COUNT = 28;

// A byte string that cannot outgrow what one AVATAR length byte can announce.
struct AvatarBytes {
    uint8_t bytes[AVATAR_BYTES_MAX] = {};
    uint16_t length = 0;
    void clear() { length = 0; }
    void push(uint8_t b) {
        if (length < AVATAR_BYTES_MAX) bytes[length++] = b;
    }
};

struct LocalScreen {
    int16_t cursor_col = 0, cursor_row = 0;  // 1-based, kept inside the window
    int16_t window_left = 0, window_top = 0, window_right = 0, window_bottom = 0;
    int16_t saved_col = 0, saved_row = 0;
    uint16_t attribute = 0;        // low 8 bits used
    int16_t color_map[8] = {};     // ANSI colour index to PC colour
    uint16_t video_segment = 0;
    uint16_t cell_offset = 0;      // byte offset of the cursor cell in video memory
    uint16_t row_bytes = 0;
    ParseState parse_state = ParseState::NORMAL;
    int16_t music_state = 0;       // 0 none, 1 after ESC [ M, 2 inside music text
    int16_t avatar_on = 0;         // 1: AVATAR commands are obeyed
    int16_t window_last_row = 0;   // last row of the door's window
    // AVATAR layer
    int16_t avatar_need = 0;       // 0 none open, -1 command byte next, n > 0 bytes to collect
    uint16_t avatar_command = 0;
    AvatarBytes collected;
    AvatarBytes pattern;
    bool insert_mode = false;
    // control-sequence parser
    int16_t params[SCREEN_PARAMS] = {};
    int16_t param_count = 0;
    int16_t number = 0;
    bool digit_seen = false;
};
extern LocalScreen local_screen;

// Interpret the text on the local screen only, then place the hardware cursor.
void door_print_local(std::string_view text);
// One step of the interpreter.
void screen_put_byte(uint8_t b);
// Initial state; window (1, 1, 80, local_screen.window_last_row).
void screen_reset();
void screen_set_window(int left, int top, int right, int bottom);
void screen_clear_window();
void screen_scroll_up();
// direction 1 scrolls down, anything else up; lines 0 blanks the rectangle.
void screen_scroll_area(int direction, int top, int left, int bottom, int right, int lines,
                        uint8_t attribute);
void screen_clip_to_window(int16_t& column, int16_t& row);
void screen_locate_cell();
void screen_place_cursor(int row, int column);  // 0-based
void screen_repeat_pattern(const uint8_t* pattern, int length, int count);

// One repeat command, with everything its replay sets off (nested patterns,
// commands that recur across replays), does at most this much work: bytes
// written while expanding plus bytes interpreted while replaying, a ^Y count
// standing for that many bytes. 255 x 255, the largest unnested repeat, fits.
constexpr int32_t REPEAT_WORK_LIMIT = 65536;
// Repeat commands completed by the bytes of a replay nest no deeper than this.
constexpr int REPEAT_DEPTH_LIMIT = 8;

// The emulator's internal steps, shared between its files.
void screen_ordinary_byte(uint8_t b);
void screen_sequence_byte(uint8_t b);
void screen_music_byte(uint8_t b);
void screen_avatar_byte(uint8_t b);
void screen_write_char(uint8_t c);       // insert mode, store, advance
void screen_store_advance(uint8_t c);    // store in the current attribute, advance
void screen_advance_wrap();              // step past a written cell: wrap and scroll
void screen_blank_to_right();            // cursor column to window_right, current attribute
