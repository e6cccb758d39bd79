// grinbox.dat: read in large blocks, line ends found with memchr, each line
// trimmed and classified with only its first characters kept.
#include "jokes/joke_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dos.h"

constexpr size_t JOKE_BLOCK = 128 * 1024;
constexpr std::string_view TOPIC_MARKER = "JOKES)";

struct JokeFile {
    ReadFile file;
    std::unique_ptr<char[]> block;
    size_t pos = 0;
    size_t len = 0;
    bool ended = true;        // no more blocks to read
    bool pending_lf = false;  // the last line ended with a CR at the end of a block
};
static JokeFile joke_file;
static JokeLineBuilder line_builder;

void JokeLineBuilder::begin(JokeLine& target) {
    line = &target;
    line->text.clear();
    line->topic_marker = false;
    leading = true;
    beyond_nonblank = false;
    first = 0;
    tail.clear();
}

void JokeLineBuilder::feed(std::string_view piece) {
    if (leading) {
        size_t i = piece.find_first_not_of(' ');
        if (i == std::string_view::npos) return;
        piece.remove_prefix(i);
        leading = false;
        first = piece[0];
    }
    std::string& text = line->text;
    std::string_view rest = piece;
    if (text.size() < JOKE_LINE_KEEP) {
        size_t take = std::min(JOKE_LINE_KEEP - text.size(), piece.size());
        text.append(piece.data(), take);
        rest.remove_prefix(take);
    }
    if (!beyond_nonblank && rest.find_first_not_of(' ') != std::string_view::npos) beyond_nonblank = true;
    if (first != '-' || line->topic_marker) return;
    // the marker may straddle two pieces of a long line
    const size_t keep = TOPIC_MARKER.size() - 1;
    std::string joined = tail;
    joined.append(piece.substr(0, keep));
    if (joined.find(TOPIC_MARKER) != std::string::npos || piece.find(TOPIC_MARKER) != std::string_view::npos) {
        line->topic_marker = true;
        return;
    }
    if (piece.size() >= keep) {
        tail.assign(piece.substr(piece.size() - keep));
    } else {
        tail.append(piece);
        if (tail.size() > keep) tail.erase(0, tail.size() - keep);
    }
}

void JokeLineBuilder::finish() {
    if (beyond_nonblank) return;  // the kept part is a prefix of the trimmed line
    std::string& text = line->text;
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
}

JokeLine make_joke_line(std::string_view raw) {
    JokeLine line;
    JokeLineBuilder builder;
    builder.begin(line);
    builder.feed(raw);
    builder.finish();
    return line;
}

static void page_text_of(std::string_view text, std::string& page_text) {
    page_text.assign(text.substr(0, 80));
}

LineClass classify_joke_line(const JokeLine& line, std::string& page_text) {
    page_text.clear();
    const std::string& text = line.text;
    if (text.empty()) return LineClass::BLANK;
    switch (text[0]) {
    case '%': return LineClass::COMMENT;
    case '-':
        if (!line.topic_marker) {
            page_text_of(text, page_text);
            return LineClass::DASH_LINE;
        }
        page_text = "TOPIC: ";
        page_text.append(std::string_view(text).substr(1, 80 - page_text.size()));
        return LineClass::TOPIC_HEADER;
    case '=':
        if (text.size() == 1) return LineClass::EMPTY_JOKE_START;
        page_text_of(std::string_view(text).substr(1), page_text);
        return LineClass::JOKE_START;
    default: page_text_of(text, page_text); return LineClass::BODY;
    }
}

static bool read_block() {
    if (joke_file.ended) return false;
    size_t n = file_read(joke_file.file, joke_file.block.get(), JOKE_BLOCK);
    if (n == 0) {
        joke_file.ended = true;  // a read error ends the file too
        return false;
    }
    if (const void* z = std::memchr(joke_file.block.get(), 26, n)) {
        n = size_t(static_cast<const char*>(z) - joke_file.block.get());
        joke_file.ended = true;
    }
    joke_file.pos = 0;
    joke_file.len = n;
    return true;
}

// True when a byte is waiting (after the LF of a CR LF split between blocks).
static bool data_ready() {
    for (;;) {
        if (joke_file.pos < joke_file.len) {
            if (!joke_file.pending_lf) return true;
            joke_file.pending_lf = false;
            if (joke_file.block[joke_file.pos] == '\n') ++joke_file.pos;
            continue;
        }
        if (!read_block()) return false;
    }
}

bool joke_file_open(std::string_view dos_path) {
    close_joke_file();
    if (!joke_file.block) joke_file.block = std::make_unique<char[]>(JOKE_BLOCK);
    if (!file_open_read(joke_file.file, dos_path)) return false;
    joke_file.ended = false;
    return true;
}

void close_joke_file() {
    file_close(joke_file.file);
    joke_file.pos = joke_file.len = 0;
    joke_file.ended = true;
    joke_file.pending_lf = false;
}

bool next_joke_line(JokeLine& line) {
    if (!data_ready()) return false;
    line_builder.begin(line);
    char prev = 0;  // the line's last byte so far: a CR right after a bare LF is text
    while (data_ready()) {
        const char* start = joke_file.block.get() + joke_file.pos;
        const char* end = joke_file.block.get() + joke_file.len;
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', size_t(end - start)));
        while (cr && (cr > start ? cr[-1] : prev) == '\n')
            cr = static_cast<const char*>(std::memchr(cr + 1, '\r', size_t(end - cr - 1)));
        if (!cr) {
            line_builder.feed(std::string_view(start, size_t(end - start)));
            prev = end[-1];
            joke_file.pos = joke_file.len;
            continue;
        }
        line_builder.feed(std::string_view(start, size_t(cr - start)));
        joke_file.pos = size_t(cr + 1 - joke_file.block.get());
        if (joke_file.pos < joke_file.len) {
            if (joke_file.block[joke_file.pos] == '\n') ++joke_file.pos;
        } else {
            joke_file.pending_lf = true;
        }
        break;
    }
    line_builder.finish();
    return true;
}
