#include <gtest/gtest.h>

#include <string>

#include "io/caller_keys.h"
#include "platform/key_decoder.h"

namespace {

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Feeds s in pieces of piece bytes, taking every key queued as it goes (a
// door that keeps up); gives the keys as text (ascii, or <scan>).
std::string fed_in_pieces(KeyDecoder d, const std::string& s, size_t piece) {
    std::string keys;
    auto take = [&] {
        while (!d.keys.empty()) {
            const BiosKey k = d.keys.pop().key;
            keys += k.ascii ? std::string(1, char(k.ascii)) : "<" + std::to_string(k.scan) + ">";
        }
    };
    for (size_t at = 0; at < s.size();) {
        const size_t n = std::min(piece, s.size() - at);
        at += key_decoder_feed(d, bytes_of(s) + at, n, 0);
        take();
    }
    key_decoder_settle(d, key_decoder_due_ms(d));
    take();
    return keys;
}

TEST(KeyDecoder, PiecesOfAnySizeGiveTheSameKeys) {
    // sequences across the decoder's 64-byte hold, a CR LF split, a report kept aside
    std::string s;
    for (int i = 0; i < 40; ++i) s += "ab\x1b[Acd\r\n\x1b[12;5Re\x1bOP";
    s += "\x1b";  // a lone ESC at the end: the ESC key once its window passed
    const std::string whole = fed_in_pieces(caller_key_decoder(), s, s.size());
    ASSERT_EQ(whole.size(), 40 * 14 + 1u);
    EXPECT_EQ(whole.substr(0, 14), "ab<72>cd\re<59>");
    for (size_t piece : {1, 2, 3, 7, 63, 64, 65, 200}) EXPECT_EQ(fed_in_pieces(caller_key_decoder(), s, piece), whole);
}

TEST(KeyDecoder, AFullQueueHoldsTheLineBackAndTheKeyboardDrops) {
    KeyDecoder line = caller_key_decoder();
    const std::string s(line.room + 100, 'x');
    EXPECT_EQ(key_decoder_feed(line, bytes_of(s), s.size(), 0), line.room);  // the rest stays on the line
    EXPECT_TRUE(key_decoder_full(line));
    EXPECT_EQ(line.keys.count, line.room);
    EXPECT_EQ(key_decoder_feed(line, bytes_of(s), 1, 0), 0u);  // nothing more until keys are taken
    KeyDecoder keyboard = line;
    keyboard.drop_when_full = true;
    keyboard.room = 32;
    key_decoder_clear(keyboard);
    EXPECT_EQ(key_decoder_feed(keyboard, bytes_of(s), s.size(), 0), s.size());
    EXPECT_EQ(keyboard.keys.count, 32u);
    EXPECT_EQ(keyboard.pending_count, 0u);
}

TEST(KeyDecoder, ASequenceBegunWaitsForItsWindowOrTheAnswer) {
    KeyDecoder d = caller_key_decoder();
    const std::string esc = "\x1b";
    key_decoder_feed(d, bytes_of(esc), 1, 1000);
    EXPECT_EQ(key_decoder_due_ms(d), 1000 + CALLER_KEY_WINDOW_MS);
    key_decoder_settle(d, 1000 + CALLER_KEY_WINDOW_MS - 1);
    EXPECT_TRUE(d.keys.empty());
    d.answer_due_ms = 5000;  // the door waits for its question's answer
    EXPECT_EQ(key_decoder_due_ms(d), 5000);
    key_decoder_settle(d, 4999);
    EXPECT_TRUE(d.keys.empty());
    key_decoder_settle(d, 5000);
    ASSERT_EQ(d.keys.count, 1u);
    EXPECT_EQ(d.keys.pop().key.ascii, 27);
    EXPECT_EQ(key_decoder_due_ms(d), -1);
}

TEST(KeyDecoder, TrappedF1AndReportsAreKeptAside) {
    KeyDecoder d;
    d.rules = CONSOLE_KEY_RULES;
    d.trap_f1 = true;
    const std::string s = "a\x1bOPb\x1b[3;7R";
    key_decoder_feed(d, bytes_of(s), s.size(), 0);
    EXPECT_TRUE(d.f1_hit);
    EXPECT_TRUE(d.report_seen);
    EXPECT_EQ(d.report_row * 100 + d.report_column, 307);
    ASSERT_EQ(d.keys.count, 2u);
    EXPECT_EQ(d.keys.at(1).key.ascii, 'b');
}

}  // namespace
