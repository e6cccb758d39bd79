// Pages of at most 20 lines, one read ahead while the caller looks at the other.
#include "jokes/pages.h"

#include <cstring>

#include "jokes/reader.h"

void PageLine::assign(std::string_view t) {
    length = uint8_t(t.size() < 80 ? t.size() : 80);
    std::memcpy(text, t.data(), length);
    in_block = nullptr;
}

void PageLine::refer(std::string_view t) {
    length = uint8_t(t.size() < 80 ? t.size() : 80);
    in_block = t.data();
}

void PageLine::keep() {
    if (!in_block) return;
    std::memcpy(text, in_block, length);
    in_block = nullptr;
}

// Before the joke file's block is read over: the page lines still in it.
static void keep_page_texts(JokeReader& r) {
    for (PageBuffer& b : r.pages)
        for (int s = 0; s < b.count; ++s) b.slots[size_t(s)].keep();
}

static bool take_joke_line(JokeReader& r, LineClass& c) {
    if (!joke_line_in_block(r.file)) keep_page_texts(r);
    return next_classified_line(r.file, r.line, c, r.page_text);
}

void reset_page_buffers(JokeReader& r) {
    for (PageBuffer& b : r.pages) {
        b.count = 0;
        b.mark = 0;
        b.held = false;
    }
}

// Ends the filling page; the item being gathered moves to the other buffer
// unless it began at the top.
static void break_page(JokeReader& r) {
    PageBuffer& from = r.pages[r.state.filling];
    const int other = 1 - r.state.filling;
    PageBuffer& to = r.pages[other];
    to.count = 0;
    to.mark = 0;
    to.held = false;
    if (from.mark > 0) {
        for (int s = from.mark + 1; s < from.count; ++s) to.slots[size_t(to.count++)] = from.slots[size_t(s)];
        from.count = from.mark;
    }
    from.held = false;
    r.state.filling = other;
}

// A page that must break before anything else goes on it.
static bool break_pending(const JokeReader& r) {
    const PageBuffer& f = r.pages[r.state.filling];
    return r.state.filling == r.state.shown && (f.held || f.count > PAGE_LINES);
}

bool add_page_line(JokeReader& r, std::string_view text) {
    bool complete = false;
    if (r.state.filling == r.state.shown) {
        const PageBuffer& f = r.pages[r.state.filling];
        if (f.count >= PAGE_LINES || r.state.topic_line || f.held) {
            complete = true;
            break_page(r);
        }
    } else {
        // The other buffer still waits to be drawn, so there is no break here:
        // a topic header, or a line past slot 20, ends the page and its item
        // moves on at the next break.
        PageBuffer& f = r.pages[r.state.filling];
        if (f.count >= PAGE_LINES - 1) complete = true;
        if (r.state.topic_line || f.count >= PAGE_LINES) {
            complete = true;
            f.held = true;
        }
    }
    PageBuffer& f = r.pages[r.state.filling];
    if (f.count > PAGE_LINES) return true;  // slot 21 taken: cannot happen, the page was complete
    PageLine& slot = f.slots[size_t(f.count++)];
    if (joke_file_holds(r.file, text))
        slot.refer(text);
    else
        slot.assign(text);
    return complete;
}

// The end of the file: a line still waiting for the next page gets it.
static void end_of_file(JokeReader& r) {
    r.state.at_end = true;
    if (break_pending(r)) break_page(r);
}

void gather_page(JokeReader& r) {
    r.state.filling = r.state.shown;
    if (r.state.same) {
        LineClass c;
        do {
            if (!take_joke_line(r, c)) return end_of_file(r);
        } while (c != LineClass::TOPIC_HEADER && c != LineClass::JOKE_START);
        if (c == LineClass::JOKE_START) count_joke_start(r.counters);
        r.state.topic_line = c == LineClass::TOPIC_HEADER;
        add_page_line(r, r.page_text);
        r.pages[r.state.filling].mark = 0;
    }
    for (;;) {
        r.state.topic_line = false;
        LineClass c;
        if (!take_joke_line(r, c)) return end_of_file(r);
        bool complete = false;
        switch (c) {
        case LineClass::BLANK:
        case LineClass::COMMENT:
        case LineClass::EMPTY_JOKE_START: continue;
        case LineClass::JOKE_START:
        case LineClass::TOPIC_HEADER: {
            if (c == LineClass::JOKE_START) count_joke_start(r.counters);
            // an item held from the page read ahead moves on before this one begins
            if (break_pending(r)) {
                break_page(r);
                complete = true;
            }
            PageBuffer& f = r.pages[r.state.filling];
            f.mark = f.count;
            if (f.count < PAGE_LINES) add_page_line(r, " ");
            r.state.topic_line = c == LineClass::TOPIC_HEADER;
            complete = add_page_line(r, r.page_text) || complete;
            break;
        }
        case LineClass::DASH_LINE:
        case LineClass::BODY: complete = add_page_line(r, r.page_text); break;
        }
        if (complete) return;
    }
}

void skip_to_saved_position(JokeReader& r) {
    const int target = r.counters.joke_pointer < 1 ? 1 : r.counters.joke_pointer;
    r.state.shown = 0;
    r.counters.joke_pointer = 0;
    r.state.same = true;
    r.counters.counting_on = false;
    while (target > r.counters.joke_pointer) {
        gather_page(r);
        if (r.state.at_end) return;
        if (target > r.counters.joke_pointer) {
            r.state.same = r.state.filling == r.state.shown;
            r.state.shown = r.state.filling;
        }
    }
    r.counters.counting_on = true;
}

void settle_after_skip(JokeReader& r) {
    if (r.state.at_end && r.pages[r.state.shown].count == 0) r.state.shown = r.state.filling;
}

AfterPage page_drawn(JokeReader& r) {
    const int drawn = r.state.shown;
    r.state.same = r.state.shown == r.state.filling;
    r.state.shown = r.state.filling;
    if (!r.state.at_end) return AfterPage::READ_AHEAD;
    return r.state.shown != drawn && r.pages[r.state.shown].count > 0 ? AfterPage::PAGE_LEFT
                                                                                     : AfterPage::FILE_DONE;
}
