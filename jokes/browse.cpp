// Reading from the saved position, and the Enter and ESC loop.
#include "io/door_io.h"
#include "jokes/display.h"
#include "jokes/reader.h"
#include "jokes/screens.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"

// begin_reading up to the browsing loop, which loops rather than recursing
// on each pass over the file.
static void prepare_reading(DoorIo& io, JokeReader& r) {
    print_centred(io, WAIT_ROW, 15, 1, "         Wait (hit [Enter])....        ");
    reset_page_buffers(r);
    r.state.at_end = false;
    skip_to_saved_position(r);
    if (r.state.at_end && r.pages[0].count == 0 && r.pages[1].count == 0) report_empty_joke_file(io, r);
    settle_after_skip(r);
}

static void open_again(DoorIo& io, JokeReader& r) {
    r.counters.joke_pointer = 0;
    close_joke_file(r.file);
    open_joke_file(io, r);
    prepare_reading(io, r);
}

void begin_reading(DoorIo& io, JokeReader& r) {
    prepare_reading(io, r);
    browse_jokes(io, r);
}

// A page with no text (a file that opens with a topic header) is not waited
// on: callers took the lone Wait line for a hung door. The reading goes on as
// if Enter had been pressed there; what is read ahead and counted is the same.
// A file of nothing but such pages still waits now and then.
constexpr int MOST_EMPTY_PAGES_IN_A_ROW = 20;

void browse_jokes(DoorIo& io, JokeReader& r) {
    int empty_in_a_row = 0;
    for (;;) {
        const bool empty = r.pages[r.state.shown].count < 1;
        show_page(io, r, r.pages[r.state.shown]);
        if (!empty) ++io.machine.record.pages;  // the record counts pages a caller saw
        r.counters.save_due = true;
        const AfterPage next = page_drawn(r);
        if (next == AfterPage::READ_AHEAD) gather_page(r);
        empty_in_a_row = empty ? empty_in_a_row + 1 : 0;
        const bool wait = !empty || empty_in_a_row > MOST_EMPTY_PAGES_IN_A_ROW;
        if (wait) flush_keys(io);
        // the page goes to the caller first, then its counts to the file: a
        // door killed from now on loses nothing of this page; keys typed
        // meanwhile are kept for the wait below
        serial_push_output(io.machine.line);
        save_page_counts(r.counters);
        if (wait) {
            empty_in_a_row = 0;
            if (get_enter_or_esc(io) == ESC_KEY) show_closing_screen(io, r);
        }
        if (next == AfterPage::FILE_DONE) open_again(io, r);
    }
}
