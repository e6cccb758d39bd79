// Terminal key sequences to BIOS keys. Bytes flow one way; a sequence that is
// not a key, or breaks off, is dropped whole (the caller bounds how much waits).
#include "platform/terminal_keys.h"

#include "platform/cp437.h"

namespace {

constexpr uint8_t ESC = 0x1B;

struct Final {
    uint8_t byte;
    uint8_t scan;
};
// CSI and SS3 final letters
constexpr Final LETTER_KEYS[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79},
    {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {'Z', 15},
};
struct Tilde {
    int number;
    uint8_t scan;
};
// CSI number ~
constexpr Tilde TILDE_KEYS[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},  {6, 81},  {7, 71},  {8, 79},  {11, 59},  {12, 60},
    {13, 61}, {14, 62}, {15, 63}, {17, 64}, {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
};
// Linux console: ESC [ [ A..E are F1..F5
constexpr uint8_t LINUX_F_KEYS[] = {59, 60, 61, 62, 63};

// The scan code an Alt combination has on a PC keyboard; 0 for none.
uint8_t alt_scan(uint8_t c) {
    static const char ROW1[] = "qwertyuiop[]";  // 16..27
    static const char ROW2[] = "asdfghjkl;'`";  // 30..41
    static const char ROW3[] = "\\zxcvbnm,./";  // 43..53
    if (c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
    for (int i = 0; ROW1[i]; ++i)
        if (ROW1[i] == c) return uint8_t(16 + i);
    for (int i = 0; ROW2[i]; ++i)
        if (ROW2[i] == c) return uint8_t(30 + i);
    for (int i = 0; ROW3[i]; ++i)
        if (ROW3[i] == c) return uint8_t(43 + i);
    if (c >= '1' && c <= '9') return uint8_t(120 + (c - '1'));
    switch (c) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case 0x7F:
    case 8: return 14;
    case '\r': return 28;
    default: return 0;
    }
}

TerminalKey ordinary(uint8_t c) {
    switch (c) {
    case 0x7F:
    case 8: return {BiosKey{8, 14}, false};
    case '\r': return {BiosKey{13, 28}, false};
    case '\t': return {BiosKey{9, 15}, false};
    case ESC: return {BiosKey{27, 1}, false};
    default: return {BiosKey{c, 0}, false};
    }
}

TerminalKey extended(uint8_t scan) { return {BiosKey{0, scan}, false}; }

uint8_t letter_scan(uint8_t final) {
    for (const Final& f : LETTER_KEYS)
        if (f.byte == final) return f.scan;
    return 0;
}

enum class Step { KEY, SWALLOW, NEED_MORE };
struct Decoded {
    Step step;
    size_t used;
    TerminalKey key;
};

Decoded need_more_or_swallow(size_t n, bool final) {
    return final ? Decoded{Step::SWALLOW, n, {}} : Decoded{Step::NEED_MORE, 0, {}};
}

// ESC [ ... : the parameter bytes, then one final byte
Decoded decode_csi(const uint8_t* p, size_t n, bool final) {
    size_t i = 2;
    if (i < n && p[i] == '[') {  // Linux console function keys
        if (i + 1 >= n) return need_more_or_swallow(n, final);
        uint8_t c = p[i + 1];
        if (c >= 'A' && c <= 'E') return {Step::KEY, i + 2, extended(LINUX_F_KEYS[c - 'A'])};
        return {Step::SWALLOW, i + 2, {}};
    }
    int numbers[2] = {0, 0};
    int param = 0;
    for (; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (param < 2 && numbers[param] < 1000) numbers[param] = numbers[param] * 10 + (c - '0');
            continue;
        }
        if (c == ';') {
            ++param;
            continue;
        }
        if (c >= 0x20 && c <= 0x3F) continue;  // other parameter and intermediate bytes
        if (c >= 0x40 && c <= 0x7E) {
            if (c == 'R' && param == 1) {  // the terminal telling where its cursor is
                TerminalKey report;
                report.cursor_report = true;
                report.row = numbers[0];
                report.column = numbers[1];
                return {Step::KEY, i + 1, report};
            }
            uint8_t scan = 0;
            if (c == '~') {
                for (const Tilde& t : TILDE_KEYS)
                    if (t.number == numbers[0]) scan = t.scan;
            } else {
                scan = letter_scan(c);
            }
            if (scan == 0) return {Step::SWALLOW, i + 1, {}};
            return {Step::KEY, i + 1, extended(scan)};
        }
        return {Step::SWALLOW, i, {}};  // broken off by a control byte: that byte starts afresh
    }
    return need_more_or_swallow(n, final);
}

// A character that has no CP437 byte, or bytes that are no character.
Decoded no_glyph(size_t used, const TerminalKeyRules& rules) {
    if (rules.no_glyph == 0) return {Step::SWALLOW, used, {}};
    return {Step::KEY, used, TerminalKey{BiosKey{rules.no_glyph, 0}}};
}

// A character as the output side reads UTF-8: overlong forms, surrogates and
// values past U+10FFFF are no character (E0 80 9B must never be ESC).
Decoded decode_utf8(const uint8_t* p, size_t n, bool final, const TerminalKeyRules& rules) {
    const uint8_t lead = p[0];
    if (lead < 0xC2 || lead > 0xF4) return no_glyph(1, rules);
    const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // the bytes in hand, completed with the least and the most a continuation
    // can be: a start of a character when either completion is one
    uint8_t low[4], high[4];
    size_t have = 0;
    char32_t u = 0;
    for (; have < len && have < n; ++have) {
        if (have > 0 && (p[have] & 0xC0) != 0x80) break;
        low[have] = high[have] = p[have];
    }
    for (size_t i = have; i < len; ++i) {
        low[i] = 0x80;
        high[i] = 0xBF;
    }
    const bool starts_one = utf8_sequence(low, len, u) == len || utf8_sequence(high, len, u) == len;
    if (!starts_one) return no_glyph(1, rules);  // each byte then stands alone, as Unicode advises
    if (have < len) {
        if (have == n && !final) return {Step::NEED_MORE, 0, {}};
        return no_glyph(have, rules);  // broken off
    }
    utf8_sequence(p, len, u);
    const uint8_t b = unicode_cp437(u);
    if (b == 0) return no_glyph(len, rules);
    return {Step::KEY, len, TerminalKey{BiosKey{b, 0}}};
}

// From a string's first byte: to its end (BEL, ESC \, CAN or SUB; another ESC
// ends it and starts afresh), or, cut off, all of it with what is left to
// swallow remembered.
Decoded decode_string_rest(const uint8_t* p, size_t n, bool final, int already, TerminalKeyState& state) {
    const size_t bound = size_t(TERMINAL_STRING_LIMIT - already);
    for (size_t i = 0; i < n && i < bound; ++i) {
        const uint8_t c = p[i];
        if (c == 0x07 || c == 0x18 || c == 0x1A) return {Step::SWALLOW, i + 1, {}};
        if (c != ESC) continue;
        if (i + 1 == n) {
            if (!final) return {Step::NEED_MORE, 0, {}};
            return {Step::SWALLOW, i + 1, {}};
        }
        return {Step::SWALLOW, p[i + 1] == '\\' ? i + 2 : i, {}};
    }
    if (n >= bound) return {Step::SWALLOW, bound, {}};  // too long to be one: what follows is keys again
    if (!final) return {Step::NEED_MORE, 0, {}};
    state.string_left = int(bound - n);
    return {Step::SWALLOW, n, {}};
}

bool starts_string(uint8_t c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// An ESC with what follows it, or alone.
Decoded decode_escape(const uint8_t* p, size_t n, bool final, const TerminalKeyRules& rules, TerminalKeyState& state) {
    const Decoded esc_key{Step::KEY, 1, ordinary(ESC)};
    if (n == 1) return final ? esc_key : Decoded{Step::NEED_MORE, 0, {}};
    uint8_t next = p[1];
    if (next == ESC) return esc_key;
    // the caller's terminal answering, or echoing, with a string of its own
    if (!rules.esc_means_alt && starts_string(next)) {
        Decoded d = decode_string_rest(p + 2, n - 2, final, 2, state);
        if (d.step == Step::SWALLOW) d.used += 2;
        return d;
    }
    if (next == '[' || next == 'O') {
        if (n == 2 && !final) return {Step::NEED_MORE, 0, {}};
        if (n == 2) {
            if (!rules.esc_means_alt) return esc_key;
            return {Step::KEY, 2, TerminalKey{BiosKey{0, alt_scan(next == '[' ? '[' : 'o')}, true}};
        }
        if (next == '[') return decode_csi(p, n, final);
        uint8_t scan = letter_scan(p[2]);
        if (scan != 0) return {Step::KEY, 3, extended(scan)};
        return {Step::SWALLOW, 3, {}};
    }
    // ESC and a key at once: the terminal's form of Alt+key, where ESC means Alt
    if (!rules.esc_means_alt) return esc_key;
    return {Step::KEY, 2, TerminalKey{BiosKey{0, alt_scan(next)}, true}};
}

Decoded decode_one(const uint8_t* p, size_t n, bool final, const TerminalKeyRules& rules, TerminalKeyState& state) {
    if (state.string_left > 0) {  // the rest of a string a read cut off
        const int left = state.string_left;
        state.string_left = 0;
        Decoded d = decode_string_rest(p, n, final, TERMINAL_STRING_LIMIT - left, state);
        if (d.step == Step::NEED_MORE) state.string_left = left;
        if (d.step != Step::SWALLOW || d.used > 0) return d;
        // an ESC that is no end of it: the string is over and the ESC starts afresh
    }
    const bool after_cr = state.after_cr;
    state.after_cr = false;
    if (rules.lf_is_enter && (p[0] == '\n' || p[0] == 0)) {
        if (after_cr) return {Step::SWALLOW, 1, {}};  // the rest of CR LF or CR NUL
        if (p[0] == '\n') return {Step::KEY, 1, ordinary('\r')};
    }
    if (p[0] == '\r') state.after_cr = true;
    if (p[0] >= 0x80) {
        if (!rules.utf8) return {Step::KEY, 1, TerminalKey{BiosKey{p[0], 0}}};
        return decode_utf8(p, n, final, rules);
    }
    if (p[0] != ESC) return {Step::KEY, 1, ordinary(p[0])};
    Decoded d = decode_escape(p, n, final, rules, state);
    if (d.step == Step::NEED_MORE) state.after_cr = after_cr;  // nothing taken yet
    return d;
}

}  // namespace

size_t decode_terminal_keys(const uint8_t* bytes, size_t size, bool final, const TerminalKeyRules& rules,
                            TerminalKeyState& state, TerminalKey* out, size_t max_out, size_t* count) {
    size_t used = 0;
    *count = 0;
    while (used < size && *count < max_out) {
        // hot: a printable ASCII byte outside a string is its own key (a flood is mostly these)
        if (const uint8_t c = bytes[used]; c >= 0x20 && c < 0x7F && state.string_left == 0) {
            state.after_cr = false;
            out[(*count)++] = TerminalKey{BiosKey{c, 0}};
            ++used;
            continue;
        }
        Decoded d = decode_one(bytes + used, size - used, final, rules, state);
        if (d.step == Step::NEED_MORE) break;
        if (d.step == Step::KEY) out[(*count)++] = d.key;
        used += d.used > 0 ? d.used : 1;
    }
    return used;
}
