// grinbox.dat: read in large blocks, line ends found a window at a time, each
// line trimmed and classified where it lies in the block.
// Speed: make bench, bench/jokes_bench.cpp (the skip beside counting the lines); hot: marks a shape kept for it.
#include "jokes/joke_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__  // every x86-64 has it; other machines take the plain loop
#include <emmintrin.h>
#endif

#include "platform/cp437.h"
#include "platform/files.h"

constexpr size_t JOKE_BLOCK = 128 * 1024;
// The block is read a window at a time; the last window may reach past the
// bytes read, into this much room after the block.
constexpr size_t SCAN_WINDOW = 64;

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

// A raw line without its leading and trailing blanks.
static std::string_view trim_blanks(std::string_view raw) {
    size_t b = 0, e = raw.size();
    while (b < e && raw[b] == ' ') ++b;
    while (e > b && raw[e - 1] == ' ') --e;
    return {raw.data() + b, e - b};
}

static bool has_topic_marker(std::string_view trimmed) {
    return !trimmed.empty() && trimmed[0] == '-' && trimmed.find(TOPIC_MARKER) != std::string_view::npos;
}

// The usual case: the whole raw line lies in one block.
static void whole_line(JokeLine& line, std::string_view raw, bool details) {
    const std::string_view trimmed = trim_blanks(raw);
    line.text = trimmed.substr(0, JOKE_LINE_KEEP);
    line.length = trimmed.size();
    line.line_feeds = line.nuls = line.escapes = line.utf8_sequences = line.other_high_bytes = 0;
    count_details(trimmed, line, details);
    line.topic_marker = has_topic_marker(trimmed);
}

void make_joke_line(std::string_view raw, JokeLine& line) {
    // always a copy: raw need not outlive the line
    JokeLineBuilder builder;
    builder.begin(line, false);
    builder.feed(raw);
    builder.finish();
}

// The class of a trimmed line (whole, or cut to JOKE_LINE_KEEP: the same
// either way), and its page text when that lies within the line (a topic
// header's is made by classify_joke_line). topic_marker() tells whether a
// line of dashes has the marker; only such a line asks.
template <typename Marker>
static LineClass class_of(std::string_view text, Marker topic_marker, std::string_view& page_text) {
    const char* const p = text.data();
    const size_t n = text.size();
    const auto none = [&page_text](LineClass c) {
        page_text = {};
        return c;
    };
    if (n == 0) return none(LineClass::BLANK);
    switch (p[0]) {
    case '%': return none(LineClass::COMMENT);
    case '-':
        if (topic_marker()) return none(LineClass::TOPIC_HEADER);
        page_text = {p, std::min<size_t>(n, 80)};
        return LineClass::DASH_LINE;
    case '=':
        if (n == 1) return none(LineClass::EMPTY_JOKE_START);
        page_text = {p + 1, std::min<size_t>(n - 1, 80)};
        return LineClass::JOKE_START;
    default: page_text = {p, std::min<size_t>(n, 80)}; return LineClass::BODY;
    }
}

LineClass classify_joke_line(JokeLine& line, std::string_view& page_text) {
    const LineClass c = class_of(
        line.view(), [&line] { return line.topic_marker; }, page_text);
    if (c == LineClass::TOPIC_HEADER) {
        line.topic_text = "TOPIC: ";
        line.topic_text.append(line.view().substr(1, 80 - line.topic_text.size()));
        page_text = line.topic_text;
    }
    return c;
}

// Which of the 64 bytes from p are CRs, a bit each.
// hot: sixteen bytes a compare
static uint64_t cr_mask(const char* p) {
    uint64_t mask = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)))) << (16 * i);
    }
#else
    for (size_t i = 0; i < SCAN_WINDOW; ++i) mask |= uint64_t(p[i] == '\r') << i;
#endif
    return mask;
}

// The bytes read into the block, as the line end scan sees them.
// hot: a copy in locals, not reloaded after each store to the file record
struct BlockBytes {
    const char* bytes;
    size_t len;
};

static BlockBytes block_bytes(const JokeFile& f) { return {f.block.get(), f.len}; }

// The first CR in the block at or after from, else len. from never goes
// back within a block.
// hot: inlined, like line_end and past_line_end, with the scan in registers
[[gnu::always_inline]] static inline size_t next_cr(BlockBytes b, CrScan& scan, size_t from) {
    if (scan.base == SIZE_MAX) {
        scan.base = from & ~(SCAN_WINDOW - 1);
        scan.mask = scan.base < b.len ? cr_mask(b.bytes + scan.base) : 0;
    }
    for (;;) {
        while (scan.mask) {
            const size_t cr = scan.base + size_t(std::countr_zero(scan.mask));
            scan.mask &= scan.mask - 1;
            if (cr >= from) return cr;
        }
        if (scan.base >= b.len - std::min(b.len, SCAN_WINDOW)) {
            scan.base = b.len;
            return b.len;
        }
        scan.base += SCAN_WINDOW;
        scan.mask = cr_mask(b.bytes + scan.base);  // the bytes after the block's are zeros
    }
}

// Where the line from start ends in the block, else len. prev is the byte
// before start in the line (0 at its beginning): a CR right after a bare LF
// is text.
[[gnu::always_inline]] static inline size_t line_end(BlockBytes b, CrScan& scan, size_t start, char prev) {
    size_t cr = next_cr(b, scan, start);
    while (cr < b.len && (cr > start ? b.bytes[cr - 1] : prev) == '\n') cr = next_cr(b, scan, cr + 1);
    return cr;
}

// Where the next line starts after the CR at cr: past its LF, or at the
// block's end with the LF, if any, still to come in the next block.
[[gnu::always_inline]] static inline size_t past_line_end(BlockBytes b, size_t cr, bool& pending_lf) {
    size_t pos = cr + 1;
    if (pos < b.len) {
        if (b.bytes[pos] == '\n') ++pos;
    } else {
        pending_lf = true;
    }
    return pos;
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
    std::memset(f.block.get() + n, 0, SCAN_WINDOW);  // no CR past the end for the last window
    f.pos = 0;
    f.len = n;
    f.scan = CrScan{};
    f.lines_end = 0;
    for (size_t at = n; const void* cr = memrchr(f.block.get(), '\r', at);) {
        at = size_t(static_cast<const char*>(cr) - f.block.get());
        if (at == 0 || f.block[at - 1] != '\n') {
            f.lines_end = at + 1;
            break;
        }
    }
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
    if (!f.block) f.block = std::make_unique<char[]>(JOKE_BLOCK + SCAN_WINDOW);
    if (!file_open_read(f.file, dos_path)) return false;
    f.ended = false;
    return true;
}

void close_joke_file(JokeFile& f) {
    file_close(f.file);
    f.pos = f.len = 0;
    f.ended = true;
    f.pending_lf = false;
    f.scan = CrScan{};
    f.lines_end = 0;
    f.queue_next = f.queue_count = 0;
}

bool next_joke_line(JokeFile& f, JokeLine& line) {
    const bool ready = (f.pos < f.len && !f.pending_lf) || data_ready(f);
    if (!ready) return false;
    char prev = 0;  // the line's last byte so far
    bool first_piece = true;
    while (first_piece || data_ready(f)) {
        const size_t start = f.pos;
        const size_t cr = line_end(block_bytes(f), f.scan, start, prev);
        const std::string_view piece(f.block.get() + start, cr - start);
        if (cr == f.len) {  // the line goes on in the next block
            if (first_piece) f.builder.begin(line, f.details_counted);
            f.builder.feed(piece);
            prev = f.block[f.len - 1];
            f.pos = f.len;
            first_piece = false;
            continue;
        }
        if (first_piece) {
            whole_line(line, piece, f.details_counted);
        } else {
            f.builder.feed(piece);
            f.builder.finish();
        }
        f.pos = past_line_end(block_bytes(f), cr, f.pending_lf);
        return true;
    }
    f.builder.finish();  // the last line, without a line end
    return true;
}

// The lines that lie whole in the block, classified where they lie, up to
// a topic header (whose page text is made) or the queue's end. Reads nothing.
// hot: a batch at a time, so that most lines reach the reader without a call
static void queue_block_lines(JokeFile& f) {
    f.queue_next = f.queue_count = 0;
    if (f.details_counted) return;
    const BlockBytes b = block_bytes(f);
    const char* const block = b.bytes;
    size_t pos = f.pos, n = 0;
    const size_t lines_end = f.lines_end;
    CrScan scan = f.scan;  // hot: in registers
    if (f.pending_lf && pos < lines_end) {
        f.pending_lf = false;
        if (block[pos] == '\n') ++pos;
    }
    while (n < f.queued.size() && pos < lines_end) {
        const size_t cr = line_end(b, scan, pos, 0);
        const std::string_view trimmed = trim_blanks(std::string_view(block + pos, cr - pos));
        JokeFile::QueuedLine& q = f.queued[n];
        q.line_class = class_of(
            trimmed, [trimmed] { return has_topic_marker(trimmed); }, q.page_text);
        if (q.line_class == LineClass::TOPIC_HEADER) {  // left for next_joke_line, which finds its end again
            scan = CrScan{};
            break;
        }
        ++n;
        pos = past_line_end(b, cr, f.pending_lf);
    }
    f.pos = pos;
    f.scan = scan;
    f.queue_count = n;
}

bool next_line_beyond_queue(JokeFile& f, JokeLine& line, LineClass& c, std::string_view& page_text) {
    queue_block_lines(f);
    if (next_queued_line(f, c, page_text)) return true;
    if (!next_joke_line(f, line)) return false;
    c = classify_joke_line(line, page_text);
    return true;
}
