// Pages of at most PAGE_LINES lines, one read ahead while the caller looks at the other.
// Speed: make bench, bench/jokes_bench.cpp (the skip beside counting the lines); hot: marks a shape kept for it.
#include "jokes/pages.h"

#include <cstring>

#include "jokes/reader.h"

void PageLine::assign(std::string_view t) {
    refer(t);
    keep();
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

static void clear_page(PageBuffer& b) {
    b.count = 0;
    b.mark = 0;
    b.held = false;
}

void reset_page_buffers(JokeReader& r) {
    for (PageBuffer& b : r.pages) clear_page(b);
}

// The page being filled, worked on in its buffer.
struct Filling {
    PageBuffer* page;
    bool ahead;  // the other buffer still waits to be drawn
};

static Filling filling_of(JokeReader& r) { return {&r.pages[r.state.filling], r.state.filling != r.state.shown}; }

// The next line's class and page text; in_block tells whether the text lies
// in the file's block (a queued line's always does).
static bool take_joke_line(JokeReader& r, LineClass& c, std::string_view& page_text, bool& in_block) {
    in_block = true;
    if (next_queued_line(r.file, c, page_text)) return true;
    if (!joke_line_in_block(r.file)) keep_page_texts(r);
    // hot: locals for the call to fill, so that c and page_text stay in registers
    LineClass next_class;
    std::string_view next_text;
    if (!next_line_beyond_queue(r.file, r.line, next_class, next_text)) return false;
    c = next_class;
    page_text = next_text;
    in_block = joke_file_holds(r.file, page_text);
    return true;
}

// Ends the filling page; the item being gathered moves to the other buffer
// unless it began at the top. Gives the page now filling.
// hot: by value, so that the caller's copy stays in registers
static Filling break_page(JokeReader& r) {
    PageBuffer& from = r.pages[r.state.filling];
    const int other = 1 - r.state.filling;
    PageBuffer& to = r.pages[other];
    clear_page(to);
    if (from.mark > 0) {
        for (int s = from.mark + 1; s < from.count; ++s) to.slots[size_t(to.count++)] = from.slots[size_t(s)];
        from.count = from.mark;
    }
    from.held = false;
    r.state.filling = other;
    return filling_of(r);
}

// A page that must break before anything else goes on it.
static bool break_pending(const Filling& fl) { return !fl.ahead && (fl.page->held || fl.page->count > PAGE_LINES); }

// A line onto the page being filled; true when that page is complete. A
// topic header ends a page read ahead.
// hot: inlined into the gathering loop
[[gnu::always_inline]] static inline bool add_page_line(JokeReader& r, Filling& fl, std::string_view text,
                                                        bool in_block, bool topic_line = false) {
    bool complete = false;
    if (!fl.ahead) {
        if (fl.page->count >= PAGE_LINES || topic_line || fl.page->held) {
            complete = true;
            fl = break_page(r);
        }
    } else {
        // The other buffer still waits to be drawn, so there is no break here:
        // a topic header, or a line past the page's last slot, ends the page and its item
        // moves on at the next break.
        if (fl.page->count >= PAGE_LINES - 1) complete = true;
        if (topic_line || fl.page->count >= PAGE_LINES) {
            complete = true;
            fl.page->held = true;
        }
    }
    if (fl.page->count > PAGE_LINES) return true;  // the spare slot taken: cannot happen, the page was complete
    PageLine& slot = fl.page->slots[size_t(fl.page->count++)];
    if (in_block)
        slot.refer(text);
    else
        slot.assign(text);
    return complete;
}

// The end of the file: a line still waiting for the next page gets it.
static void end_of_file(JokeReader& r, Filling& fl) {
    r.state.at_end = true;
    if (break_pending(fl)) fl = break_page(r);
}

void gather_page(JokeReader& r) {
    r.state.filling = r.state.shown;
    Filling fl = filling_of(r);
    LineClass c;
    std::string_view text;
    bool in_block;
    if (r.state.same) {
        do {
            if (!take_joke_line(r, c, text, in_block)) return end_of_file(r, fl);
        } while (c != LineClass::TOPIC_HEADER && c != LineClass::JOKE_START);
        if (c == LineClass::JOKE_START) count_joke_start(r.counters);
        add_page_line(r, fl, text, in_block, c == LineClass::TOPIC_HEADER);
        fl.page->mark = 0;
    }
    for (;;) {
        if (!take_joke_line(r, c, text, in_block)) return end_of_file(r, fl);
        bool complete = false;
        switch (c) {
        case LineClass::BLANK:
        case LineClass::COMMENT:
        case LineClass::EMPTY_JOKE_START: continue;
        case LineClass::JOKE_START:
        case LineClass::TOPIC_HEADER: {
            if (c == LineClass::JOKE_START) count_joke_start(r.counters);
            // an item held from the page read ahead moves on before this one begins
            if (break_pending(fl)) {
                fl = break_page(r);
                complete = true;
            }
            fl.page->mark = fl.page->count;
            if (fl.page->count < PAGE_LINES) add_page_line(r, fl, " ", false);
            complete = add_page_line(r, fl, text, in_block, c == LineClass::TOPIC_HEADER) || complete;
            break;
        }
        case LineClass::DASH_LINE:
        case LineClass::BODY: complete = add_page_line(r, fl, text, in_block); break;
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
    return r.state.shown != drawn && r.pages[r.state.shown].count > 0 ? AfterPage::PAGE_LEFT : AfterPage::FILE_DONE;
}
