/*
 * Turns integers into decimal text and back, the parser walking one index forward and stopping
 * quietly at the first character that does not fit.
 */
#include "io/text.h"

std::string number_text(int value) { return std::to_string(value); }

int32_t text_to_long(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    uint32_t value = 0;
    if (i < text.size() && text[i] == '&') {
        // "&H1F": the character after the & names the base; hexadecimal it is
        for (i += 2; i < text.size(); ++i) {
            char c = text[i];
            // Setting bit 0x20 folds capitals to lower case, so 'F' and 'f' both give 15.
            int digit = c >= '0' && c <= '9'                     ? c - '0'
                        : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                 : -1;
            if (digit < 0) break;
            // Unsigned, so more than eight digits wrap, keeping the low 32 bits; "&HFFFFFFFF"
            // comes back as -1.
            value = value * 16 + uint32_t(digit);
        }
        return int32_t(value);
    }
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    // Stops growing once at 2147483648 or more, so it cannot overflow, yet "-2147483648" stays
    // exact.
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 2147483648LL) v = v * 10 + (text[i] - '0');
    if (negative) v = -v;
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
