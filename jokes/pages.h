// Page building with one page read ahead, the skip to the saved position,
// and the Enter and ESC loop.
#pragma once
#include <array>
#include <string>
#include <string_view>

constexpr int PAGE_LINES = 20;

struct PageBuffer {
    // Slots 1 to 20 (0 unused). Slot 21 holds a line that had no place on a
    // page read ahead, until the next break moves it on with its item.
    std::array<std::string, PAGE_LINES + 2> slots;
    int count = 0;
    int mark = 0;
    // The page is complete but its last item (slots mark + 2 to count) waits
    // for the next page: set only while the other buffer is waiting to be drawn.
    bool held = false;
};

struct ReaderState {
    int shown = 1;
    int filling = 1;
    bool same = false;
    bool topic_line = false;
    bool at_end = false;
};

extern PageBuffer page_buffers[3];  // 1 and 2
extern ReaderState reader_state;

void reset_page_buffers();
bool add_page_line(std::string_view text);
void gather_page();
void skip_to_saved_position();
[[noreturn]] void begin_reading();
[[noreturn]] void browse_jokes();
[[noreturn]] void start_over();
