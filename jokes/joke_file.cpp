// grinbox.dat: read in large blocks, line ends found with memchr, each line
// trimmed and classified with only its first characters kept.
#include "jokes/joke_file.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos.h"

constexpr size_t JOKE_BLOCK = 128 * 1024;
constexpr std::string_view TOPIC_MARKER = "JOKES)";

void count_joke_line_details(JokeFile& f, bool on) {
    f.details_counted = on;
    f.text_after_ctrl_z = false;
}

bool joke_text_after_ctrl_z(const JokeFile& f) { return f.text_after_ctrl_z; }

static void count_details(std::string_view piece, JokeLine& line, bool counted) {
    if (!counted) return;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    for (size_t i = 0, n = piece.size(); i < n; ++i) {
        switch (p[i]) {
        case '\n': ++line.line_feeds; continue;
        case 0: ++line.nuls; continue;
        case 27: ++line.escapes; continue;
        default: break;
        }
        if (p[i] < 0x80) continue;
        char32_t u;
        if (size_t len = utf8_sequence(p + i, n - i, u); len > 1) {
            ++line.utf8_sequences;
            i += len - 1;
        } else {
            ++line.other_high_bytes;
        }
    }
}

static bool only_filler(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 26 && p[i] != '\r' && p[i] != '\n' && p[i] != ' ' && p[i] != '\t') return false;
    return true;
}

// What follows a Ctrl-Z: the rest of the block, then the rest of the file.
static void look_past_ctrl_z(JokeFile& f, const char* rest, size_t n) {
    if (!only_filler(rest, n)) {
        f.text_after_ctrl_z = true;
        return;
    }
    char buf[4096];
    while (size_t got = file_read(f.file, buf, sizeof buf)) {
        if (!only_filler(buf, got)) {
            f.text_after_ctrl_z = true;
            return;
        }
    }
}

void JokeLineBuilder::begin(JokeLine& target, bool count_details) {
    line = &target;
    details = count_details;
    line->own_length = 0;
    line->text = {};
    line->topic_marker = false;
    line->length = line->line_feeds = line->nuls = line->escapes = 0;
    line->utf8_sequences = line->other_high_bytes = 0;
    fed = trailing = 0;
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
    fed += piece.size();
    const size_t last = piece.find_last_not_of(' ');
    trailing = last == std::string_view::npos ? trailing + piece.size() : piece.size() - 1 - last;
    count_details(piece, *line, details);
    std::string_view rest = piece;
    if (line->own_length < JOKE_LINE_KEEP) {
        const size_t take = std::min(JOKE_LINE_KEEP - line->own_length, piece.size());
        std::memcpy(line->own + line->own_length, piece.data(), take);
        line->own_length += take;
        rest.remove_prefix(take);
    }
    if (!beyond_nonblank && !rest.empty() && rest.find_first_not_of(' ') != std::string_view::npos)
        beyond_nonblank = true;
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
    line->length = fed - trailing;
    if (!beyond_nonblank)  // else the kept part is a prefix of the trimmed line
        while (line->own_length > 0 && line->own[line->own_length - 1] == ' ') --line->own_length;
    line->text = std::string_view(line->own, line->own_length);
}

// The usual case: the whole raw line lies in one block.
static void whole_line(JokeLine& line, std::string_view raw, bool details) {
    size_t b = 0, e = raw.size();
    while (b < e && raw[b] == ' ') ++b;
    while (e > b && raw[e - 1] == ' ') --e;
    const std::string_view trimmed = raw.substr(b, e - b);
    line.text = trimmed.substr(0, JOKE_LINE_KEEP);
    line.length = trimmed.size();
    line.line_feeds = line.nuls = line.escapes = line.utf8_sequences = line.other_high_bytes = 0;
    count_details(trimmed, line, details);
    line.topic_marker = !trimmed.empty() && trimmed[0] == '-' && trimmed.find(TOPIC_MARKER) != std::string_view::npos;
}

void make_joke_line(std::string_view raw, JokeLine& line) {
    // always a copy: raw need not outlive the line
    JokeLineBuilder builder;
    builder.begin(line, false);
    builder.feed(raw);
    builder.finish();
}

LineClass classify_joke_line(JokeLine& line, std::string_view& page_text) {
    const std::string_view text = line.view();
    page_text = {};
    if (text.empty()) return LineClass::BLANK;
    switch (text[0]) {
    case '%': return LineClass::COMMENT;
    case '-':
        if (!line.topic_marker) {
            page_text = text.substr(0, 80);
            return LineClass::DASH_LINE;
        }
        line.topic_text = "TOPIC: ";
        line.topic_text.append(text.substr(1, 80 - line.topic_text.size()));
        page_text = line.topic_text;
        return LineClass::TOPIC_HEADER;
    case '=':
        if (text.size() == 1) return LineClass::EMPTY_JOKE_START;
        page_text = text.substr(1, 80);
        return LineClass::JOKE_START;
    default: page_text = text.substr(0, 80); return LineClass::BODY;
    }
}

static bool read_block(JokeFile& f) {
    if (f.ended) return false;
    size_t n = file_read(f.file, f.block.get(), JOKE_BLOCK);
    if (n == 0) {
        f.ended = true;  // a read error ends the file too
        return false;
    }
    if (const void* z = std::memchr(f.block.get(), 26, n)) {
        const size_t at = size_t(static_cast<const char*>(z) - f.block.get());
        if (f.details_counted) look_past_ctrl_z(f, f.block.get() + at + 1, n - at - 1);
        n = at;
        f.ended = true;
    }
    f.pos = 0;
    f.len = n;
    return true;
}

// True when a byte is waiting (after the LF of a CR LF split between blocks).
static bool data_ready(JokeFile& f) {
    for (;;) {
        if (f.pos < f.len) {
            if (!f.pending_lf) return true;
            f.pending_lf = false;
            if (f.block[f.pos] == '\n') ++f.pos;
            continue;
        }
        if (!read_block(f)) return false;
    }
}

bool joke_file_open(JokeFile& f, std::string_view dos_path) {
    close_joke_file(f);
    if (!f.block) f.block = std::make_unique<char[]>(JOKE_BLOCK);
    if (!file_open_read(f.file, dos_path)) return false;
    f.ended = false;
    return true;
}

void close_joke_file(JokeFile& f) {
    file_close(f.file);
    f.pos = f.len = 0;
    f.ended = true;
    f.pending_lf = false;
}

bool next_joke_line(JokeFile& f, JokeLine& line) {
    const bool ready = (f.pos < f.len && !f.pending_lf) || data_ready(f);
    if (!ready) return false;
    f.builder.begin(line, f.details_counted);
    char prev = 0;  // the line's last byte so far: a CR right after a bare LF is text
    bool first_piece = true;
    while (first_piece || data_ready(f)) {
        const char* start = f.block.get() + f.pos;
        const char* end = f.block.get() + f.len;
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', size_t(end - start)));
        while (cr && (cr > start ? cr[-1] : prev) == '\n')
            cr = static_cast<const char*>(std::memchr(cr + 1, '\r', size_t(end - cr - 1)));
        if (!cr) {
            f.builder.feed(std::string_view(start, size_t(end - start)));
            prev = end[-1];
            f.pos = f.len;
            first_piece = false;
            continue;
        }
        if (first_piece) {
            whole_line(line, std::string_view(start, size_t(cr - start)), f.details_counted);
        } else {
            f.builder.feed(std::string_view(start, size_t(cr - start)));
            f.builder.finish();
        }
        f.pos = size_t(cr + 1 - f.block.get());
        if (f.pos < f.len) {
            if (f.block[f.pos] == '\n') ++f.pos;
        } else {
            f.pending_lf = true;
        }
        return true;
    }
    f.builder.finish();  // the last line, without a line end
    return true;
}
