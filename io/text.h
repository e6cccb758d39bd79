// The number and text routines the kit and start-up share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// An integer as decimal digits, a minus sign in front when negative.
std::string number_text(int value);
// The leading whole number of a text: blanks first are skipped, then a sign
// and digits, or "&H" and hexadecimal digits; 0 when there is none. Saturates
// at the 32-bit limits.
int32_t text_to_long(std::string_view text);
