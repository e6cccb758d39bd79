// Reading from the saved position, and the Enter and ESC loop.
#include "io/commands.h"
#include "io/door_io.h"
#include "io/timekeeping.h"
#include "jokes/display.h"
#include "jokes/reader.h"
#include "jokes/screens.h"
#include "platform/clock.h"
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

// Enter or ESC at a page. The page's save is made while the door would
// otherwise wait idle, so a key already in hand is answered first; a stream
// of keys that leaves no idle moment still has it once it is overdue.
static void save_page(DoorIo& io, ReadCounters& counters) {
    save_page_counts(io.machine, counters);
    counts_into_record(counters, io.machine.record, false);
}

static DoorKey page_key(DoorIo& io, ReadCounters& counters) {
    KeyWait wait;
    for (;;) {
        // keys in hand came in one look: the clock is looked at once for them
        if (!caller_keys_in_hand(io.caller_keys) && page_save_overdue(counters, monotonic_ms()))
            save_page(io, counters);
        wait.due_ms = counters.page_save_due_ms;
        const std::optional<DoorKey> key = door_get_key_until(io, wait);
        if (!key) {
            if (page_save_due(counters, monotonic_ms())) save_page(io, counters);
            continue;
        }
        if (*key == ENTER_KEY || *key == ESC_KEY) return *key;
        wait = KeyWait{};  // a key: the inactivity count starts again
    }
}

void browse_jokes(DoorIo& io, JokeReader& r) {
    int empty_in_a_row = 0;
    for (;;) {
        const bool empty = r.pages[r.state.shown].count < 1;
        show_page(io, r, r.pages[r.state.shown]);
        if (!empty) ++io.machine.record.pages;  // the record counts pages a caller saw
        page_counts_drawn(r.counters, monotonic_ms());
        const AfterPage next = page_drawn(r);
        if (next == AfterPage::READ_AHEAD) gather_page(r);
        empty_in_a_row = empty ? empty_in_a_row + 1 : 0;
        const bool wait = !empty || empty_in_a_row > MOST_EMPTY_PAGES_IN_A_ROW;
        if (wait) flush_keys(io);
        // the page goes to the caller first, then its counts to the file;
        // keys typed meanwhile are kept for the wait below
        serial_push_output(io.machine.line);
        // what the record shows should a fault end the door before its end does
        counts_into_record(r.counters, io.machine.record, false);
        io.machine.record.left = door_clock_minutes_left(io);
        if (wait) {
            empty_in_a_row = 0;
            if (page_key(io, r.counters) == ESC_KEY) show_closing_screen(io, r);
        } else if (page_save_overdue(r.counters, monotonic_ms())) {
            save_page(io, r.counters);
        }
        if (next == AfterPage::FILE_DONE) open_again(io, r);
    }
}
