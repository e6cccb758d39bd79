// Pages of at most 20 lines, one read ahead while the caller looks at the other.
#include "jokes/pages.h"

#include <cstring>

#include "jokes/counters.h"
#include "jokes/joke_file.h"

PageBuffer page_buffers[2];
ReaderState reader_state;

static JokeLine joke_line;
static std::string_view page_text;

// The size goes through memory so the compiler cannot see it is short: it
// then calls the library's memcpy instead of inlining a string instruction
// with a slow start (a third of the time of a skip).
static void copy_text(char* to, const char* from, size_t n) {
    volatile size_t size = n;
    std::memcpy(to, from, size);
}

void PageLine::assign(std::string_view t) {
    length = uint8_t(t.size() < 80 ? t.size() : 80);
    copy_text(text, t.data(), length);
}

void reset_page_buffers() {
    for (PageBuffer& b : page_buffers) {
        b.count = 0;
        b.mark = 0;
        b.held = false;
    }
}

// Ends the filling page; the item being gathered moves to the other buffer
// unless it began at the top.
static void break_page() {
    PageBuffer& from = page_buffers[reader_state.filling];
    const int other = 1 - reader_state.filling;
    PageBuffer& to = page_buffers[other];
    to.count = 0;
    to.mark = 0;
    to.held = false;
    if (from.mark > 0) {
        for (int s = from.mark + 1; s < from.count; ++s) to.slots[size_t(to.count++)].assign(from.slots[size_t(s)].view());
        from.count = from.mark;
    }
    from.held = false;
    reader_state.filling = other;
}

// A page that must break before anything else goes on it.
static bool break_pending() {
    const PageBuffer& f = page_buffers[reader_state.filling];
    return reader_state.filling == reader_state.shown && (f.held || f.count > PAGE_LINES);
}

bool add_page_line(std::string_view text) {
    bool complete = false;
    if (reader_state.filling == reader_state.shown) {
        const PageBuffer& f = page_buffers[reader_state.filling];
        if (f.count >= PAGE_LINES || reader_state.topic_line || f.held) {
            complete = true;
            break_page();
        }
    } else {
        // The other buffer still waits to be drawn, so there is no break here:
        // a topic header, or a line past slot 20, ends the page and its item
        // moves on at the next break.
        PageBuffer& f = page_buffers[reader_state.filling];
        if (f.count >= PAGE_LINES - 1) complete = true;
        if (reader_state.topic_line || f.count >= PAGE_LINES) {
            complete = true;
            f.held = true;
        }
    }
    PageBuffer& f = page_buffers[reader_state.filling];
    if (f.count > PAGE_LINES) return true;  // slot 21 taken: cannot happen, the page was complete
    f.slots[size_t(f.count++)].assign(text);
    return complete;
}

// The end of the file: a line still waiting for the next page gets it.
static void end_of_file() {
    reader_state.at_end = true;
    if (break_pending()) break_page();
}

void gather_page() {
    reader_state.filling = reader_state.shown;
    if (reader_state.same) {
        LineClass c;
        do {
            if (!next_joke_line(joke_line)) return end_of_file();
            c = classify_joke_line(joke_line, page_text);
        } while (c != LineClass::TOPIC_HEADER && c != LineClass::JOKE_START);
        if (c == LineClass::JOKE_START) count_joke_start();
        reader_state.topic_line = c == LineClass::TOPIC_HEADER;
        add_page_line(page_text);
        page_buffers[reader_state.filling].mark = 0;
    }
    for (;;) {
        reader_state.topic_line = false;
        if (!next_joke_line(joke_line)) return end_of_file();
        const LineClass c = classify_joke_line(joke_line, page_text);
        bool complete = false;
        switch (c) {
        case LineClass::BLANK:
        case LineClass::COMMENT:
        case LineClass::EMPTY_JOKE_START: continue;
        case LineClass::JOKE_START:
        case LineClass::TOPIC_HEADER: {
            if (c == LineClass::JOKE_START) count_joke_start();
            // an item held from the page read ahead moves on before this one begins
            if (break_pending()) {
                break_page();
                complete = true;
            }
            PageBuffer& f = page_buffers[reader_state.filling];
            f.mark = f.count;
            if (f.count < PAGE_LINES) add_page_line(" ");
            reader_state.topic_line = c == LineClass::TOPIC_HEADER;
            complete = add_page_line(page_text) || complete;
            break;
        }
        case LineClass::DASH_LINE:
        case LineClass::BODY: complete = add_page_line(page_text); break;
        }
        if (complete) return;
    }
}

void skip_to_saved_position() {
    const int target = read_counters.joke_pointer < 1 ? 1 : read_counters.joke_pointer;
    reader_state.shown = 0;
    read_counters.joke_pointer = 0;
    reader_state.same = true;
    read_counters.counting_on = false;
    while (target > read_counters.joke_pointer) {
        gather_page();
        if (reader_state.at_end) return;
        if (target > read_counters.joke_pointer) {
            reader_state.same = reader_state.filling == reader_state.shown;
            reader_state.shown = reader_state.filling;
        }
    }
    read_counters.counting_on = true;
}

void settle_after_skip() {
    if (reader_state.at_end && page_buffers[reader_state.shown].count == 0) reader_state.shown = reader_state.filling;
}

AfterPage page_drawn() {
    const int drawn = reader_state.shown;
    reader_state.same = reader_state.shown == reader_state.filling;
    reader_state.shown = reader_state.filling;
    if (!reader_state.at_end) return AfterPage::READ_AHEAD;
    return reader_state.shown != drawn && page_buffers[reader_state.shown].count > 0 ? AfterPage::PAGE_LEFT
                                                                                     : AfterPage::FILE_DONE;
}
