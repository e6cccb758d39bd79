// The bytes that go on the line for the door's text: for a UTF-8 caller
// every glyph byte as its UTF-8 (the PC glyphs of 01h-1Fh and 7Fh too), the
// controls of the caller's emulation as they are; for an ANSI caller a form
// feed as the ANSI clear and home. The local screen always gets the text itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct CallerOutput {
    bool utf8 = false;
    // FFh goes as a blank (on a CP437 screen the two look the same): for a
    // line that a BBS relays, which might take FFh for telnet
    bool ff_as_blank = false;
    enum class State : uint8_t { TEXT, ESCAPE, SEQUENCE, AVATAR_COMMAND, AVATAR_ARGUMENTS, PATTERN_LENGTH };
    State state = State::TEXT;
    int arguments_left = 0;  // bytes of an AVATAR command still to pass
};

// The line's bytes for text sent to a caller of this emulation (0 ASCII, 1
// ANSI, above 1 AVATAR); sequences split between two texts carry over.
std::string caller_bytes(CallerOutput& o, std::string_view text, int emulation);

// What the ANSI form of a form feed sends: the colours a form feed leaves on
// the local screen (cyan on black), then clear and home.
inline constexpr std::string_view ANSI_FORM_FEED = "\x1b[0;36m\x1b[2J\x1b[H";
