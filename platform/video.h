// The PC screen: a page of cells, the hardware cursor, and the video BIOS
// services the door uses on them. The door owns its page and cursor and
// gives them to the console, which paints them (the fake backend reads them).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "platform/video_cells.h"

struct HardwareCursor {
    int row = 0;  // 0-based, as the BIOS takes it
    int col = 0;
    bool visible = true;
};

// The page and cursor the console shows from now on (nothing until the
// first); both outlive the showing, or are taken back with nullptr first.
void console_show(SysopConsole& console, const VideoCells* cells, const HardwareCursor* cursor);

// Video BIOS function 02h, page 0 (0-based row and column).
void video_set_cursor(HardwareCursor& cursor, int row, int col);
void video_show_cursor(HardwareCursor& cursor, bool visible);

// A DOS-style teletype write at the hardware cursor over the whole 25-row
// screen (CR, LF, BS, TAB and BEL handled; everything else a glyph), used for
// the sysop's own texts such as the help file.
void video_tty_write(VideoCells& cells, HardwareCursor& cursor, std::string_view text);

// Blank the whole screen in attribute 7 and home the hardware cursor.
void video_clear_all(VideoCells& cells, HardwareCursor& cursor);
