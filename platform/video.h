// Video memory and the video BIOS services the door uses, on an in-memory
// 80x25 array of (character, attribute) byte pairs laid out like B800h.
#pragma once
#include <cstdint>
#include <string_view>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int ROW_BYTES = SCREEN_COLS * 2;
constexpr int VIDEO_BYTES = SCREEN_ROWS * ROW_BYTES;

// cell at row r, column k (1-based): offset (r-1)*160 + (k-1)*2 holds the
// character, the next byte the attribute
extern uint8_t video_memory[VIDEO_BYTES];

struct HardwareCursor {
    int row = 0;  // 0-based, as the BIOS takes it
    int col = 0;
    bool visible = true;
};
extern HardwareCursor hardware_cursor;

// Stores each character with the attribute from (row, column); no clipping:
// text past column 80 runs on into the next row, and bytes past the end of
// the page are dropped (they would be off-screen video memory).
void write_screen_text(std::string_view text, int row, int column, uint8_t attribute);

// Video BIOS function 06h (up) / 07h (down): scroll the 0-based inclusive
// rectangle by lines (0, or lines >= its height, blanks it), new lines in attribute.
// A rectangle with its corners the wrong way round, or outside the screen, changes nothing.
void video_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right);
void video_scroll_down(int lines, uint8_t attribute, int top, int left, int bottom, int right);

// Video BIOS function 02h, page 0 (0-based row and column).
void video_set_cursor(int row, int col);
void video_show_cursor(bool visible);

// Adapter code as the door's display probe reports it (7: colour VGA).
int detect_display();
void set_screen_segment(uint16_t segment);

// A DOS-style teletype write at the hardware cursor over the whole 25-row
// screen (CR, LF, BS, TAB and BEL handled; everything else a glyph), used for
// the sysop's own texts such as the help file.
void video_tty_write(std::string_view text);

// Blank the whole screen in attribute 7 and home the hardware cursor.
void video_clear_all();
