// Code page 437, the PC character set, as Unicode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

extern const char32_t CP437_TO_UNICODE[256];
// The glyph of one byte as UTF-8.
std::string cp437_utf8(uint8_t byte);
// The byte that shows u: ASCII below 80h as it is, else the byte 80h-FFh
// whose glyph is u; 0 when no byte of those shows it.
uint8_t unicode_cp437(char32_t u);
// The length of the well-formed UTF-8 sequence at p (1 to 4, its character
// in u), or 0 when p[0..n) does not start with one.
size_t utf8_sequence(const unsigned char* p, size_t n, char32_t& u);
