// Page building with one page read ahead, the skip to the saved position,
// and the Enter and ESC loop.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Where a page lies on the caller's 24 rows: its lines from row 1, laughs
// scattered in the rows under them down to LAUGH_LAST_ROW, and the prompt
// below those (a remote caller's a row lower); the Wait line of the reading
// goes on the prompt's row. The title's laughs use the same grid.
constexpr int PAGE_LINES = 20;
constexpr int LAUGH_LAST_ROW = 22;
constexpr int PROMPT_ROW = 23;
constexpr int REMOTE_PROMPT_ROW = 24;
constexpr int WAIT_ROW = PROMPT_ROW;
constexpr int CALLER_ROWS = 24;
// A laugh, " HA ", starts at column LAUGH_LAST_COLUMN at most; a page has
// PAGE_LAUGHS of them.
constexpr std::string_view LAUGH = " HA ";
constexpr int LAUGH_LAST_COLUMN = 65;
constexpr int LAUGH_COLUMNS = LAUGH_LAST_COLUMN + int(LAUGH.size()) - 1;
constexpr int PAGE_LAUGHS = 13;

// Whether count laughs always find room in rows rows, however the earlier
// ones fell: a row is full, at worst, once laughs with gaps of one blank
// less than a laugh between them cover it, and the scatter draws places
// until one is free.
constexpr bool laughs_always_fit(int count, int rows) {
    const int width = int(LAUGH.size());
    const int fewest_that_fill_a_row = (LAUGH_COLUMNS - width + 1 + 2 * width - 2) / (2 * width - 1);
    return rows >= 1 && count < rows * fewest_that_fill_a_row;
}

static_assert(PAGE_LINES >= 1 && laughs_always_fit(PAGE_LAUGHS, LAUGH_LAST_ROW - PAGE_LINES),
              "a full page leaves room for its laughs");
static_assert(LAUGH_LAST_ROW < PROMPT_ROW && PROMPT_ROW <= REMOTE_PROMPT_ROW && REMOTE_PROMPT_ROW <= CALLER_ROWS,
              "the prompt goes under the laughs, on the caller's screen");
static_assert(LAUGH_COLUMNS <= 80);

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
    // The page's lines, slots[0] to slots[count - 1]. The one past
    // PAGE_LINES holds a line that had no place on a page read ahead, until
    // the next break moves it on with its item.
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
