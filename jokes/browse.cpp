// Reading from the saved position, and the Enter and ESC loop.
#include "jokes/counters.h"
#include "jokes/display.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "jokes/screens.h"

// begin_reading up to the browsing loop, which loops rather than recursing
// on each pass over the file.
static void prepare_reading() {
    hide_mouse_cursor();
    print_centred(23, 15, 1, "         Wait (hit [Enter])....        ");
    reset_page_buffers();
    reader_state.at_end = false;
    skip_to_saved_position();
    if (reader_state.at_end && page_buffers[0].count == 0 && page_buffers[1].count == 0) show_closing_screen();
    settle_after_skip();
}

static void open_again() {
    read_counters.joke_pointer = 0;
    close_joke_file();
    open_joke_file();
    prepare_reading();
}

void begin_reading() {
    prepare_reading();
    browse_jokes();
}

void browse_jokes() {
    for (;;) {
        show_page(page_buffers[reader_state.shown]);
        read_counters.save_due = true;
        const AfterPage next = page_drawn();
        if (next == AfterPage::READ_AHEAD) gather_page();
        flush_keys();
        if (get_enter_or_esc() == 27) show_closing_screen();
        if (next == AfterPage::FILE_DONE) open_again();
    }
}
