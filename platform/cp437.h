// Code page 437, the PC character set, as Unicode.
#pragma once
#include <cstdint>
#include <string>

extern const char32_t CP437_TO_UNICODE[256];
// The glyph of one byte as UTF-8.
std::string cp437_utf8(uint8_t byte);
