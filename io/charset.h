// The caller's character set: CP437 as the PC has it, or UTF-8, set by the
// sysop or found by asking the caller's terminal.
#pragma once
#include <cstdint>
#include <string_view>

struct DoorIo;

enum class Charset { AUTO, CP437, UTF8 };

// The setting's text: auto, cp437 or utf8 (utf-8 too), in any case, blanks
// around it ignored; empty is auto. False for anything else.
bool parse_charset(std::string_view text, Charset& charset);

// Asks the terminal where its cursor is (at the first column), shows one
// two-byte UTF-8 character, asks again and erases it: a UTF-8 terminal moves
// one column, a CP437 one two. A terminal that does not answer in time counts
// as CP437 (first_answered then says whether it answered the first
// question); answers that come later are swallowed, never keys.
bool terminal_shows_utf8(DoorIo& io, bool* first_answered = nullptr);
// The wait for the second answer, sized from the first's round trip.
int64_t second_answer_ms(int64_t round_trip_ms);

// Before the title screen: the caller's character set from the setting, or
// for auto from the caller's terminal (ANSI and AVATAR callers on a line
// that can answer; everyone else gets CP437).
void door_choose_charset(DoorIo& io);

// How long the terminal has for its answers: up to a second for the first
// (a slow link's round trip; a silent terminal costs that second), then
// three round trips for the second, within these bounds.
constexpr int CHARSET_FIRST_ANSWER_MS = 1000;
constexpr int CHARSET_SECOND_ANSWER_MIN_MS = 500;
constexpr int CHARSET_SECOND_ANSWER_MAX_MS = 3000;
