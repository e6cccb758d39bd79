// Page building with one page read ahead, the skip to the saved position,
// and the Enter and ESC loop.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int PAGE_LINES = 20;

// One page line: what a page row shows, at most 80 characters.
struct PageLine {
    char text[80];
    uint8_t length = 0;
    // Set while the line is the joke file's own text, still in its block:
    // it is copied only before the block is read over, so the lines of the
    // pages a skip passes are never copied.
    const char* in_block = nullptr;
    void assign(std::string_view t);
    void refer(std::string_view t);
    void keep();
    std::string_view view() const { return {in_block ? in_block : text, length}; }
};

struct PageBuffer {
    // The page's lines, slots[0] to slots[count - 1]. The 21st holds a line
    // that had no place on a page read ahead, until the next break moves it
    // on with its item.
    std::array<PageLine, PAGE_LINES + 1> slots;
    int count = 0;
    int mark = 0;  // the count when the last item began
    // The page is complete but its last item (after its separator, slots
    // mark + 1 to count - 1) waits for the next page: set only while the
    // other buffer is waiting to be drawn.
    bool held = false;
};

struct ReaderState {
    int shown = 0;    // the buffer drawn (0 or 1)
    int filling = 0;  // the buffer being filled
    bool same = false;
    bool at_end = false;
};

struct DoorIo;
struct JokeReader;

void reset_page_buffers(JokeReader& r);
void gather_page(JokeReader& r);
void skip_to_saved_position(JokeReader& r);
// After the skip met the end of the file: the lines gathered before it may
// sit in the page read ahead, which is then the one to draw.
void settle_after_skip(JokeReader& r);

// What follows the drawing of a page, once the page being filled has become
// the next one to draw.
enum class AfterPage {
    READ_AHEAD,  // gather the next page while the caller looks
    PAGE_LEFT,   // the end of the file broke off a page that is still to be drawn
    FILE_DONE,   // that was the file's last page
};
AfterPage page_drawn(JokeReader& r);
[[noreturn]] void begin_reading(DoorIo& io, JokeReader& r);
[[noreturn]] void browse_jokes(DoorIo& io, JokeReader& r);
