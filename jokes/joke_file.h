// The joke data file grinbox.dat: its lines, their classes, the missing-file screen.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A page shows 80 characters; a joke start loses its "=" first, so one more
// than that is all any class needs of a line.
constexpr size_t JOKE_LINE_KEEP = 81;

// A line trimmed of its blanks, cut to what a page can show. A line of any
// length is read whole, but only its first JOKE_LINE_KEEP characters are kept.
struct JokeLine {
    std::string text;
    bool topic_marker = false;  // "JOKES)" somewhere in the whole line
};

enum class LineClass { BLANK, COMMENT, TOPIC_HEADER, DASH_LINE, JOKE_START, EMPTY_JOKE_START, BODY };

// Builds a JokeLine from the pieces of one raw line, as they arrive.
struct JokeLineBuilder {
    JokeLine* line = nullptr;
    bool leading = true;          // still in the leading blanks
    bool beyond_nonblank = false; // a non-blank past the kept part
    char first = 0;
    std::string tail;             // the last bytes seen, for a marker split between pieces
    void begin(JokeLine& target);
    void feed(std::string_view piece);
    void finish();
};

// The one raw line, trimmed and cut (what the reader does with each line).
JokeLine make_joke_line(std::string_view raw);

// Gives the class of a trimmed line and, in page_text, what goes on the page
// (at most 80 characters).
LineClass classify_joke_line(const JokeLine& line, std::string& page_text);

void open_joke_file();
// The file by name, from its first line; false when it cannot be opened.
bool joke_file_open(std::string_view dos_path);
void close_joke_file();
// False at the end of the file (no more bytes, or a Ctrl-Z), else the next line.
bool next_joke_line(JokeLine& line);
[[noreturn]] void report_missing_joke_file();
