// The joke data file grinbox.dat: its lines and their classes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

// A page shows 80 characters; a joke start loses its "=" first, so one more
// than that is all any class needs of a line.
constexpr size_t JOKE_LINE_KEEP = 81;

// A line trimmed of its blanks, cut to what a page can show. A line of any
// length is read whole, but only its first JOKE_LINE_KEEP characters are kept.
struct JokeLine {
    // The kept text: in the reader's block for a line that lies in one block
    // (valid until the next line is read), else in own.
    std::string_view text;
    char own[JOKE_LINE_KEEP];
    size_t own_length = 0;
    bool topic_marker = false;  // "JOKES)" somewhere in the whole line
    size_t length = 0;          // of the whole trimmed line (grinbox --check-jokes)
    // Bytes a caller would not see as the sysop meant, when counted
    // (count_joke_line_details): bare LFs, NULs, ESCs, and UTF-8 sequences
    // beside bytes 80h-FFh that are no part of one.
    size_t line_feeds = 0;
    size_t nuls = 0;
    size_t escapes = 0;
    size_t utf8_sequences = 0;
    size_t other_high_bytes = 0;
    std::string topic_text;  // a topic header's page text, made by classify_joke_line
    std::string_view view() const { return text; }
    JokeLine() = default;
    JokeLine(const JokeLine&) = delete;  // text may point into own
    JokeLine& operator=(const JokeLine&) = delete;
};

enum class LineClass { BLANK, COMMENT, TOPIC_HEADER, DASH_LINE, JOKE_START, EMPTY_JOKE_START, BODY };

// Builds a JokeLine from the pieces of one raw line, as they arrive.
struct JokeLineBuilder {
    JokeLine* line = nullptr;
    bool details = false;          // count the bytes of count_joke_line_details
    bool leading = true;           // still in the leading blanks
    bool beyond_nonblank = false;  // a non-blank past the kept part
    char first = 0;
    std::string tail;     // the last bytes seen, for a marker split between pieces
    size_t fed = 0;       // bytes since the leading blanks
    size_t trailing = 0;  // blanks at the end of those
    void begin(JokeLine& target, bool count_details);
    void feed(std::string_view piece);
    void finish();
};

// The one raw line, trimmed and cut (what the reader does with each line).
void make_joke_line(std::string_view raw, JokeLine& line);

// Gives the class of a trimmed line and, in page_text, what goes on the page
// (at most 80 characters; it points into line).
LineClass classify_joke_line(JokeLine& line, std::string_view& page_text);

// hot: line ends are found a window of 64 bytes of the block at a time, not
// with a call per line (a memchr per line spent most of its time starting up).
struct CrScan {
    size_t base = SIZE_MAX;  // the window (SIZE_MAX: none since the block was read)
    uint64_t mask = 0;       // its CRs not yet found, a bit each
};

// A joke file being read, in large blocks. It closes itself.
struct JokeFile {
    ReadFile file;
    std::unique_ptr<char[]> block;
    size_t pos = 0;
    size_t len = 0;
    bool ended = true;        // no more blocks to read
    bool pending_lf = false;  // the last line ended with a CR at the end of a block
    JokeLineBuilder builder;  // a line that runs over blocks
    bool details_counted = false;
    bool text_after_ctrl_z = false;
    CrScan scan;
    // A line that begins before this ends in the block: one past the last CR
    // that surely ends a line (not text after a bare LF), 0 when none does.
    size_t lines_end = 0;
    // Lines that lie whole in the block, queued a batch at a time by
    // next_line_beyond_queue and classified where they lie:
    // queued[queue_next] to queued[queue_count - 1].
    struct QueuedLine {
        LineClass line_class;
        std::string_view page_text;
    };
    std::array<QueuedLine, 32> queued;
    size_t queue_next = 0;
    size_t queue_count = 0;
};

// The file by name, from its first line; false when it cannot be opened.
bool joke_file_open(JokeFile& f, std::string_view dos_path);
void close_joke_file(JokeFile& f);
// False at the end of the file (no more bytes, or a Ctrl-Z), else the next line.
bool next_joke_line(JokeFile& f, JokeLine& line);
// The door's reading: the next line's class and page text, as
// classify_joke_line gives them, from the queue (false when it is empty) or
// beyond it (false at the end of the file). Most page texts lie in the
// block, valid until it is read over. A file is read with these or with
// next_joke_line, not both.
inline bool next_queued_line(JokeFile& f, LineClass& c, std::string_view& page_text) {
    if (f.queue_next == f.queue_count) return false;
    const JokeFile::QueuedLine& q = f.queued[f.queue_next++];
    c = q.line_class;
    page_text = q.page_text;
    return true;
}
bool next_line_beyond_queue(JokeFile& f, JokeLine& line, LineClass& c, std::string_view& page_text);
// Whether the next line lies whole in the block, so that taking it leaves
// the block as it is: page texts in it stay valid.
inline bool joke_line_in_block(const JokeFile& f) {
    if (f.queue_next < f.queue_count) return true;
    size_t start = f.pos;
    if (f.pending_lf && start < f.len && f.block[start] == '\n') ++start;
    return start < f.lines_end;
}
// Whether text lies in the block.
inline bool joke_file_holds(const JokeFile& f, std::string_view text) {
    const auto at = reinterpret_cast<uintptr_t>(text.data());
    const auto block = reinterpret_cast<uintptr_t>(f.block.get());
    return at >= block && at + text.size() <= block + f.len;
}
// grinbox --check-jokes counts the bytes above in each line (a file with LF
// line ends reads as one line) and looks past a Ctrl-Z; the door has no use
// for either and skips them.
void count_joke_line_details(JokeFile& f, bool on);
// After the end: did text (more than blanks, line ends and Ctrl-Z) follow a
// Ctrl-Z? Only while details are counted.
bool joke_text_after_ctrl_z(const JokeFile& f);
