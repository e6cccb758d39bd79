/*
 * Reads a joke file once from start to end and writes a plain-text report on how callers would see
 * it. Each line is classified by the joke reader's own classify_joke_line, then tally_line adds it
 * to a Tally and puts line-by-line findings into a separate details string. When the reading is
 * done, check_jokes puts the totals first, then the details, then a summary for each kind of
 * finding, and ends with a verdict that matches its return code.
 */
#include "startup/check_jokes.h"

#include <algorithm>
#include <cstdint>

#include "jokes/joke_file.h"

namespace {

constexpr size_t SHOWN_COLS = 80;
constexpr long MAX_JOKES = 32767;  // the joke pointer is a 16-bit count
constexpr int LISTED_LINES = 20;   // each kind of fault lists this many lines, then a count

// Running totals for one file. Line numbers count from 1, so a first or longest line still at 0
// means no such line has been met.
struct Tally {
    long lines = 0;
    long topics = 0;
    long jokes = 0;
    long empty_starts = 0;
    size_t longest = 0;  // as a page shows it: at most 80
    long longest_line = 0;
    size_t longest_source = 0;  // as the file holds it, blanks at the ends not counted
    long longest_source_line = 0;
    long cut = 0;
    long lf_lines = 0;
    uint64_t line_feeds = 0;
    long unseen = 0;  // joke text before the first topic or joke: never shown
    long unseen_first = 0;
    long lower_topics = 0;
    long control_lines = 0;  // NULs or ESCs on a shown line
    long utf8_lines = 0;
    long utf8_first = 0;
    bool item_seen = false;
};

// The width a line takes on the page, uncut.
size_t shown_width(LineClass cls, size_t length) {
    switch (cls) {
    // A header of 74 bytes gives 74 - 1 + 7 = 80 and just fits; one of 75 gives 81 and is listed
    // as cut. The subtraction is unsigned, so it relies on a header holding at least its dash.
    case LineClass::TOPIC_HEADER: return length - 1 + 7;  // "TOPIC: " in place of the dash
    case LineClass::JOKE_START: return length - 1;        // without its "="
    case LineClass::DASH_LINE:
    case LineClass::BODY: return length;
    // Width 0 keeps the remaining classes, a lone "=" among them, out of both the longest shown
    // line and the cut lines.
    default: return 0;
    }
}

// Slides a six-byte window over the text and folds A-Z to lower case, so "Jokes)" matches but so
// does "JOKES)". The caller therefore asks only about lines already classed as DASH_LINE. Text
// shorter than six bytes never enters the loop.
bool has_lower_marker(std::string_view text) {
    // "-(animal jokes)": meant as a topic, read as joke text
    for (size_t i = 0; i + 6 <= text.size(); ++i) {
        std::string_view w(text.data() + i, 6);
        bool match = true;
        for (size_t k = 0; k < 6 && match; ++k) {
            char c = w[k];
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            match = c == "jokes)"[k];
        }
        if (match) return true;
    }
    return false;
}

std::string num(uint64_t n) { return std::to_string(n); }

std::string count_of(long n, const char* thing) { return num(uint64_t(n)) + " " + thing + (n == 1 ? "" : "s"); }

// The count goes on rising after the text stops being added, which lets check_jokes work out how
// many lines were left out.
void listed(std::string& report, long& count, const std::string& text) {
    if (++count <= LISTED_LINES) report += text;
}

// One line into the tally; the faults it shows line by line go into details.
void tally_line(Tally& t, std::string& details, const JokeLine& line, LineClass cls) {
    // Raised before anything else, since every message and every remembered line below uses it as
    // the current line's number.
    ++t.lines;
    size_t width = shown_width(cls, line.length);
    if (cls == LineClass::TOPIC_HEADER) ++t.topics;
    if (cls == LineClass::JOKE_START) ++t.jokes;
    if (cls == LineClass::EMPTY_JOKE_START) ++t.empty_starts;
    // Set before the tests below, so the header or joke start that opens the first item counts as
    // shown itself. A lone "=" does not set it: text after one is still unseen.
    if (cls == LineClass::TOPIC_HEADER || cls == LineClass::JOKE_START) t.item_seen = true;
    if ((cls == LineClass::BODY || cls == LineClass::DASH_LINE) && !t.item_seen) {
        if (t.unseen++ == 0) t.unseen_first = t.lines;
    }
    if (std::min(width, SHOWN_COLS) > t.longest) {
        t.longest = std::min(width, SHOWN_COLS);
        t.longest_line = t.lines;
    }
    if (line.length > t.longest_source) {
        t.longest_source = line.length;
        t.longest_source_line = t.lines;
    }
    const bool shown = cls == LineClass::TOPIC_HEADER || cls == LineClass::JOKE_START ||
                       ((cls == LineClass::BODY || cls == LineClass::DASH_LINE) && t.item_seen);
    if (shown && (line.nuls > 0 || line.escapes > 0)) {
        std::string what;
        if (line.nuls > 0) what = count_of(long(line.nuls), "NUL");
        if (line.escapes > 0) what += (what.empty() ? "" : " and ") + count_of(long(line.escapes), "ESC byte");
        listed(details, t.control_lines,
               "line " + num(uint64_t(t.lines)) + ": " + what + ", sent to the caller as they are\n");
    }
    // One high byte outside a UTF-8 sequence keeps the whole line out of this count.
    if (line.utf8_sequences > 0 && line.other_high_bytes == 0 && shown) {
        if (t.utf8_lines++ == 0) t.utf8_first = t.lines;
    }
    if (width > SHOWN_COLS)
        listed(details, t.cut, "line " + num(uint64_t(t.lines)) + ": " + num(width) + " characters, cut at 80\n");
    if (line.line_feeds > 0) {
        // Adds up the bytes, while lf_lines counts the lines holding them; the sum includes lines
        // past the listing limit.
        t.line_feeds += line.line_feeds;
        listed(details, t.lf_lines,
               "line " + num(uint64_t(t.lines)) + ": " + num(line.line_feeds) +
                   " bare line feeds (LF without CR), read as part of this one line\n");
    }
    if (cls == LineClass::DASH_LINE && has_lower_marker(line.text))
        listed(details, t.lower_topics,
               "line " + num(uint64_t(t.lines)) +
                   ": a dash line with its topic marker not in capitals (JOKES) is), read as joke text\n");
}

// The kinds of fault listed line by line, in the report's order: the lines
// of each kind, whether it keeps the file from reading as intended, and the
// summary after the list (none where the listed lines say it all).
struct ListedKind {
    // Points at the Tally counter that tally_line hands to listed for this kind. A counter raised
    // in another way would make the "more such lines" figure wrong.
    long Tally::*lines;
    bool fault;
    std::string (*summary)(const Tally&);
};

const ListedKind LISTED_KINDS[] = {
    {&Tally::cut, true,
     [](const Tally& t) { return count_of(t.cut, "line") + " longer than 80 characters: the rest is not shown\n"; }},
    {&Tally::lf_lines, true,
     [](const Tally& t) {
         return num(t.line_feeds) +
                " bare line feeds: lines must end with CR LF; convert the file with unix2dos or sed 's/$/\\r/'\n";
     }},
    {&Tally::lower_topics, true, nullptr},
    {&Tally::control_lines, false,
     [](const Tally& t) {
         return count_of(t.control_lines, "line") +
                " with NUL or ESC bytes: a terminal acts on them (ESC starts colour and cursor codes)\n";
     }},
};

}  // namespace

int check_jokes(std::string_view path, std::string& report) {
    report.clear();
    std::string name(path);
    JokeFile file;
    if (!joke_file_open(file, path)) {
        report = name + ": cannot be opened\n";
        return CHECK_JOKES_UNREADABLE;
    }
    count_joke_line_details(file, true);
    Tally t;
    std::string details;
    JokeLine line;
    std::string_view page_text;
    while (next_joke_line(file, line)) tally_line(t, details, line, classify_joke_line(line, page_text));
    // Asked once the loop has read the last line and before the file is closed.
    const bool after_ctrl_z = joke_text_after_ctrl_z(file);
    close_joke_file(file);

    report = name + ": " + count_of(t.topics, "topic") + ", " + count_of(t.jokes, "joke") + ", " +
             count_of(t.lines, "line") + "\n";
    if (t.longest > 0)
        report += "longest line shown: " + num(t.longest) + " characters, line " + num(uint64_t(t.longest_line)) + "\n";
    if (t.longest_source > 0)
        report += "longest line in the file: " + num(t.longest_source) + " characters, line " +
                  num(uint64_t(t.longest_source_line)) + "\n";
    // These lines stand in file order with the kinds mixed; the loop below adds what is said once
    // per kind.
    report += details;
    bool faults = false;
    for (const ListedKind& k : LISTED_KINDS) {
        const long count = t.*k.lines;
        if (count == 0) continue;
        // With 25 cut lines, 20 are in the details and this adds "... and 5 more such lines".
        if (count > LISTED_LINES) report += "... and " + num(uint64_t(count - LISTED_LINES)) + " more such lines\n";
        if (k.summary) report += k.summary(t);
        faults = faults || k.fault;
    }
    if (t.utf8_lines > 0) {
        report += count_of(t.utf8_lines, "line") + " of UTF-8 text from line " + num(uint64_t(t.utf8_first)) +
                  ": most callers see it as CP437, each such character as two or three others; convert it with "
                  "iconv -f UTF-8 -t CP437//TRANSLIT\n";
        faults = true;
    }
    if (after_ctrl_z) {
        report +=
            "a Ctrl-Z ends the file after line " + num(uint64_t(t.lines)) + ": the text after it is never shown\n";
        faults = true;
    }
    if (t.unseen > 0) {
        report += count_of(t.unseen, "line") + " from line " + num(uint64_t(t.unseen_first)) +
                  " before the first topic or joke: never shown\n";
        faults = true;
    }
    // Mentioned only: it leaves the verdict as it is, like the NUL and ESC lines.
    if (t.empty_starts > 0) report += count_of(t.empty_starts, "line") + " of \"=\" alone: no joke starts there\n";
    // Exactly 32767 jokes still passes.
    if (t.jokes > MAX_JOKES) {
        report +=
            "more than 32767 jokes: the door cannot count past joke 32767, so callers never resume "
            "beyond it; split the file\n";
        faults = true;
    }
    // An empty file ends up here, so it is reported as a fault. Jokes without any topic header are
    // not.
    if (t.jokes == 0 && t.topics == 0) {
        report += "no topic and no joke: callers go straight to the closing screen\n";
        faults = true;
    } else if (t.jokes == 0) {
        report += "topic headers but no joke: callers see only empty topic pages\n";
        faults = true;
    }
    report += faults ? "the file will not read as intended\n" : "the file reads as intended\n";
    return faults ? CHECK_JOKES_FAULTS : CHECK_JOKES_GOOD;
}
