// Feeding the emulator: however a stream is split it paints the same screen
// and leaves the same state, and two screens never see each other.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "screen/screen.h"
#include "tests/screen_golden.h"

namespace {

constexpr int V = 0x16, Y = 0x19;

// A random stream of what the door and a hostile file could send: text (CP437
// and control bytes included), ANSI sequences with stray and overlong
// parameters, music, AVATAR commands, ^Y repeats, repeat patterns (nested,
// cut off) and raw bytes.
struct StreamMaker {
    std::mt19937 rng;
    explicit StreamMaker(unsigned seed) : rng(seed) {}

    int below(int n) { return int(rng() % unsigned(n)); }
    char any() { return char(below(256)); }
    // mostly small, sometimes the largest a byte can say
    char count() { return char(below(8) == 0 ? 255 - below(4) : below(9)); }

    std::string token(int depth = 0) {
        std::string t;
        switch (below(depth > 0 ? 9 : 11)) {
        case 0:
        case 1: {  // a run of text, long enough to wrap
            const int n = 1 + below(below(4) == 0 ? 200 : 12);
            for (int i = 0; i < n; ++i) t += char(0x20 + below(0xE0));
            return t;
        }
        case 2: {  // a control sequence: parameters, empty ones, numbers past the limit, any final
            static const char finals[] = "HfABCDsuJKmnMzq?; ";
            t = "\x1b[";
            const int params = below(13);
            for (int i = 0; i < params; ++i) {
                if (i) t += ';';
                if (below(5)) t += std::to_string(below(below(6) == 0 ? 100000 : 48));
            }
            return t + finals[below(int(sizeof finals) - 1)];
        }
        case 3: {  // music, closed by ^N or ESC, or M without F
            if (below(4) == 0) return "\x1b[M" + std::string(1, any());
            t = "\x1b[MF";
            for (int i = below(16); i > 0; --i) t += char(0x20 + below(0x60));
            return t + (below(2) ? "\x0e" : "\x1b");
        }
        case 4: {  // an AVATAR command and its argument bytes, taken as they come
            t = std::string{char(V), char(below(16))};
            for (int i = below(6); i > 0; --i) t += below(3) ? char(below(30)) : any();
            return t;
        }
        case 5: return std::string{char(Y), any(), count()};
        case 6: return std::string(1, "\x08\x09\x0a\x0c\x0d\x1b\x16\x19\x00\x07"[below(10)]);
        case 7: return std::string{char(V), 9} + "ins";  // insert mode, until a command ends it
        case 8: {
            for (int i = 1 + below(20); i > 0; --i) t += any();
            return t;
        }
        default: {  // a repeat pattern, its body tokens too, sometimes cut short
            std::string body;
            for (int i = below(4); i > 0; --i) body += token(depth + 1);
            if (body.size() > 255) body.resize(size_t(below(256)));
            return std::string{char(V), char(Y), char(body.size())} + body + count();
        }
        }
    }

    std::string stream(size_t length) {
        std::string s;
        while (s.size() < length) s += token();
        return s;
    }

    // Text that scrolls: lines short, long enough to wrap, and exactly as
    // wide as a window (80 or 26 columns) or twice that, every way of ending
    // them, and now and then any other token.
    std::string scrolling(size_t length) {
        static const char* const endings[] = {"\r\n", "\r\n", "\n", "\n\r", "\r", "", "\n\n\n"};
        static const int exact[] = {26, 52, 80, 160};
        std::string s;
        while (s.size() < length) {
            if (below(12) == 0) s += token();
            const int kind = below(8);
            const int n = kind == 0 ? exact[below(4)] : kind < 3 ? 70 + below(180) : below(70);
            for (int i = 0; i < n; ++i) s += below(30) ? char(0x20 + below(0xE0)) : "\x00\x07\x7f"[below(3)];
            s += endings[below(int(std::size(endings)))];
        }
        return s;
    }
};

// A screen as the door or a test could set one up: window rows, AVATAR, a
// small window now and then, and a page that shows every cell written.
LocalScreen made(unsigned variant) {
    LocalScreen s;
    screen_init(s, variant % 3 == 0 ? 25 : 23, variant % 5 != 4);
    if (variant % 4 == 1) screen_set_window(s, 3 + int(variant % 7), 2, 40, 12);
    for (int i = 0; i < VIDEO_BYTES; ++i) s.cells.bytes[i] = uint8_t(i * 7 + (i >> 8));
    return s;
}

void feed_in_pieces(LocalScreen& s, std::string_view stream, size_t piece) {
    for (size_t i = 0; i < stream.size(); i += piece) screen_feed(s, stream.substr(i, piece));
}

// The same cells, cursor and parser state; the first difference named.
void expect_same(const LocalScreen& a, const LocalScreen& b, const char* how) {
    SCOPED_TRACE(how);
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int k = 1; k <= SCREEN_COLS; ++k) {
            ASSERT_EQ(a.cells.char_at(r, k), b.cells.char_at(r, k)) << "character at " << r << "," << k;
            ASSERT_EQ(a.cells.attr_at(r, k), b.cells.attr_at(r, k)) << "attribute at " << r << "," << k;
        }
    }
    ASSERT_EQ(a.cursor_row, b.cursor_row);
    ASSERT_EQ(a.cursor_col, b.cursor_col);
    ASSERT_EQ(a.attribute, b.attribute);
    ASSERT_EQ(a.parse_state, b.parse_state);
    ASSERT_EQ(a.music_state, b.music_state);
    ASSERT_EQ(a.avatar_need, b.avatar_need);
    ASSERT_EQ(a.avatar_command, b.avatar_command);
    ASSERT_EQ(a.param_count, b.param_count);
    ASSERT_EQ(a.number, b.number);
    ASSERT_EQ(a.digit_seen, b.digit_seen);
    ASSERT_TRUE(a == b) << "the rest of the state (saved cursor, window, collected bytes, pattern, modes)";
}

using ScreenFeed = GoldenScreen;

TEST_F(ScreenFeed, ByteByByteIn4KiBChunksAndWholeAgree) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StreamMaker maker(seed);
        const std::string stream = maker.stream(seed % 3 == 0 ? 9000 + seed * 40 : 40 + seed * 23);
        LocalScreen whole = made(seed), chunks = made(seed), bytes = made(seed);
        screen_feed(whole, stream);
        feed_in_pieces(chunks, stream, 4096);
        feed_in_pieces(bytes, stream, 1);
        expect_same(whole, chunks, "4 KiB chunks");
        expect_same(whole, bytes, "byte by byte");
        if (HasFatalFailure()) return;
    }
}

TEST_F(ScreenFeed, ScrollingTextWholeAsLineByLine) {
    // Fed whole, lines that run off the bottom may scroll the window in one
    // go; byte by byte they scroll it one line at a time.
    for (unsigned seed = 300; seed < 360; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StreamMaker maker(seed);
        const std::string stream = maker.scrolling(seed % 2 ? 20000 : 300 + seed * 7);
        LocalScreen whole = made(seed), bytes = made(seed);
        if (seed % 3 == 2) {  // one row or a few, full width or 26 columns
            static const int windows[4][4] = {{1, 9, 80, 9}, {5, 9, 30, 9}, {1, 9, 80, 11}, {5, 9, 30, 12}};
            const int* w = windows[seed / 3 % 4];
            screen_set_window(whole, w[0], w[1], w[2], w[3]);
            screen_set_window(bytes, w[0], w[1], w[2], w[3]);
        }
        screen_feed(whole, stream);
        feed_in_pieces(bytes, stream, 1);
        expect_same(whole, bytes, "byte by byte");
        if (HasFatalFailure()) return;
    }
}

TEST_F(ScreenFeed, TwoScreensNeverSeeEachOther) {
    // a sequence left open on one is no sequence on the other
    fresh_screen();
    LocalScreen other = emu;
    feed("\x1b[1;3");
    screen_feed(other, "4mX");
    feed("4mX");
    EXPECT_EQ(row_text(1), untouched_after("X"));
    EXPECT_EQ(cell_attr(1, 1), 0x09);
    EXPECT_EQ(other.cells.char_at(1, 1), '4');
    EXPECT_EQ(other.cells.attr_at(1, 3), 0x07);
    EXPECT_EQ(other.attribute, 0x07);
    EXPECT_EQ(other.parse_state, ParseState::NORMAL);

    // Streams fed in turns, in small pieces, each leave their screen as if
    // fed alone: parser state, AVATAR commands and patterns left open, the
    // repeat budget and the pages are each screen's own.
    for (unsigned seed = 200; seed < 240; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StreamMaker maker(seed);
        const std::string sa = maker.stream(3000), sb = maker.stream(3000);
        LocalScreen alone_a = made(seed), alone_b = made(seed + 1);
        screen_feed(alone_a, sa);
        screen_feed(alone_b, sb);
        LocalScreen a = made(seed), b = made(seed + 1);
        size_t ia = 0, ib = 0;
        while (ia < sa.size() || ib < sb.size()) {
            const size_t na = 1 + size_t(maker.below(40)), nb = 1 + size_t(maker.below(40));
            if (ia < sa.size()) screen_feed(a, std::string_view(sa).substr(ia, na));
            if (ib < sb.size()) screen_feed(b, std::string_view(sb).substr(ib, nb));
            ia += na;
            ib += nb;
        }
        expect_same(alone_a, a, "first screen");
        expect_same(alone_b, b, "second screen");
        if (HasFatalFailure()) return;
    }
}

}  // namespace
