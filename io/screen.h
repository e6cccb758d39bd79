// The local screen emulator: ANSI and AVATAR text painted into video memory,
// inside a window above the status area.
#pragma once
#include <cstdint>
#include <string_view>

enum class ParseState : uint8_t { NORMAL, ESCAPE, SEQUENCE };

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
    int16_t music_state = 0;
    int16_t avatar_on = 0;         // 1: AVATAR commands are obeyed
    int16_t window_last_row = 0;   // last row of the door's window
    // (the AVATAR and control-sequence parser fields follow in the emulator's own header)
};
extern LocalScreen local_screen;

// Interpret the text on the local screen only, then place the hardware cursor.
void door_print_local(std::string_view text);
// Initial state; window (1, 1, 80, local_screen.window_last_row).
void screen_reset();
void screen_set_window(int left, int top, int right, int bottom);
void screen_clear_window();
