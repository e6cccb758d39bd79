// The telnet decoder over any bytes from the caller, in pieces: what comes
// out as data is never more than went in, and all that goes back is one
// refusal (IAC DONT or IAC WONT) per option asked for. Then the door's
// output, encoded and decoded again, comes back as it was sent, but for
// Enter read as one CR.
// Input: one byte for the piece size, the caller's bytes up to the first
// "\xFF\xFF\xFF\xFF\xFF" (if any), then the door's output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/telnet_codec.h"

namespace {

constexpr unsigned char IAC = 255, DONT = 254, WONT = 252;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "telnet: %s\n", what);
    abort();
}

void feed(TelnetCodec& codec, std::string_view bytes, size_t piece) {
    for (size_t pos = 0; pos < bytes.size(); pos += piece)
        telnet_codec_input(codec, bytes.data() + pos, std::min(piece, bytes.size() - pos));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 32;
    std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t cut = all.find("\xFF\xFF\xFF\xFF\xFF");
    std::string_view caller = all.substr(0, cut);
    std::string_view door = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 5);

    TelnetCodec in;
    telnet_codec_start(in);
    feed(in, caller, piece);
    if (in.data.size() > caller.size()) broken("more data out than bytes in");
    const std::string& replies = in.to_peer;
    if (replies.size() % 3 != 0 || replies.size() > 2 * 256 * 3) broken("replies are not refusals");
    for (size_t i = 0; i < replies.size(); i += 3)
        if (uint8_t(replies[i]) != IAC || (uint8_t(replies[i + 1]) != DONT && uint8_t(replies[i + 1]) != WONT))
            broken("a reply that is not a refusal");
    telnet_codec_end(in);

    TelnetCodec out, back;
    telnet_codec_start(out);
    telnet_codec_start(back);
    telnet_codec_output(out, door);
    feed(back, out.to_peer, piece);
    if (back.data != door) broken("the door's output does not decode to what it sent");
    if (!back.to_peer.empty()) broken("plain output drew a reply");
    telnet_codec_end(out);
    telnet_codec_end(back);
    return 0;
}
