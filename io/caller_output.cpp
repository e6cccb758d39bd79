// Text to line bytes: a small machine that knows which bytes are the
// emulation's controls and their arguments, and turns the rest into glyphs.
#include "io/caller_output.h"

#include "platform/cp437.h"
#include "screen/avatar_arguments.h"

namespace {

bool is_control(uint8_t b) { return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D; }

}  // namespace

std::string caller_bytes(CallerOutput& o, std::string_view text, int emulation) {
    using State = CallerOutput::State;
    const bool ansi = emulation == 1, avatar = emulation > 1;
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        switch (o.state) {
        case State::TEXT:
            if (b == 0x1B) {
                o.state = State::ESCAPE;
                out.push_back(char(b));
            } else if (b == 0x0C) {
                if (ansi)
                    out += ANSI_FORM_FEED;  // an ANSI terminal takes a form feed for a line feed
                else
                    out.push_back(char(b));
            } else if (avatar && b == 0x16) {
                o.state = State::AVATAR_COMMAND;
                out.push_back(char(b));
            } else if (avatar && b == 0x19) {  // repeat: the character, then the count
                o.state = State::AVATAR_ARGUMENTS;
                o.arguments_left = AVATAR_REPEAT_ARGUMENTS;
                out.push_back(char(b));
            } else if (b == 0xFF && o.ff_as_blank && !o.utf8) {
                out.push_back(' ');
            } else if (!o.utf8 || is_control(b) || (b >= 0x20 && b < 0x7F)) {
                out.push_back(char(b));
            } else {
                out += cp437_utf8(b);
            }
            break;
        case State::ESCAPE:
            o.state = b == '[' ? State::SEQUENCE : State::TEXT;
            out.push_back(char(b));
            break;
        case State::SEQUENCE:
            if (b >= 0x40 && b <= 0x7E) o.state = State::TEXT;
            out.push_back(char(b));
            break;
        case State::AVATAR_COMMAND:
            out.push_back(char(b));
            if (b == 0x19) {
                o.state = State::PATTERN_LENGTH;
            } else {
                o.arguments_left = avatar_argument_bytes(b);
                o.state = o.arguments_left > 0 ? State::AVATAR_ARGUMENTS : State::TEXT;
            }
            break;
        case State::PATTERN_LENGTH:  // n, then n pattern bytes and the count
            out.push_back(char(b));
            o.arguments_left = b + 1;
            o.state = State::AVATAR_ARGUMENTS;
            break;
        case State::AVATAR_ARGUMENTS:
            out.push_back(char(b));
            if (--o.arguments_left == 0) o.state = State::TEXT;
            break;
        }
    }
    return out;
}
