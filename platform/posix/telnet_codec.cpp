// Telnet through libtelnet, which parses the stream; the answers are ours:
// each option the caller asks for is refused once and never again (so two
// ends that disagree cannot loop), and we never ask for anything: the BBS
// negotiated the session before it started us. The character mode the BBS
// set up (our echo, suppressed go-ahead and binary both ways) is left alone:
// a client that answers the BBS late, or says it again, must not be talked
// out of it into line mode.
#include "platform/posix/telnet_codec.h"

#include <libtelnet.h>

// libtelnet starts inflating everything that follows a subnegotiation of
// COMPRESS2, whoever sends it and though nobody agreed to it; from a caller
// that turns a few bytes into any amount of made-up input. Such an option
// byte goes on as one no side knows, so that subnegotiation is ignored like
// any other. The scan follows libtelnet's own reading of IAC: a subnegotiation
// starts at IAC SB wherever that stands, except as the second half of IAC IAC.
enum : uint8_t { SCAN_TEXT, SCAN_IAC, SCAN_OPTION, SCAN_SB_OPTION };

// Enter arrives as CR LF or CR NUL: both go on as they came, and the key
// decoder alone tells whether the LF or NUL belongs to the CR (it must have
// come with it), so no LF is ever dropped twice.
static void take_data(TelnetCodec& codec, const char* bytes, size_t size) { codec.data.append(bytes, size); }

static void refuse(TelnetCodec& codec, std::bitset<256>& refused, unsigned char answer, unsigned char option) {
    if (refused[option]) return;
    refused[option] = true;
    telnet_negotiate(codec.telnet, answer, option);
}

static bool character_mode_option(unsigned char option) {
    return option == TELNET_TELOPT_ECHO || option == TELNET_TELOPT_SGA || option == TELNET_TELOPT_BINARY;
}

static void on_event(telnet_t*, telnet_event_t* ev, void* user) {
    TelnetCodec& codec = *static_cast<TelnetCodec*>(user);
    switch (ev->type) {
    case TELNET_EV_DATA: take_data(codec, ev->data.buffer, ev->data.size); break;
    case TELNET_EV_SEND: codec.to_peer.append(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_WILL:
        if (ev->neg.telopt != TELNET_TELOPT_ECHO && character_mode_option(ev->neg.telopt)) break;
        refuse(codec, codec.refused_will, TELNET_DONT, ev->neg.telopt);
        break;
    case TELNET_EV_DO:
        if (character_mode_option(ev->neg.telopt)) break;
        refuse(codec, codec.refused_do, TELNET_WONT, ev->neg.telopt);
        break;
    case TELNET_EV_ERROR: codec.failed = true; break;
    default: break;  // commands, options and subnegotiations carry nothing for the door
    }
}

void telnet_codec_start(TelnetCodec& codec) {
    telnet_codec_end(codec);
    codec.data.clear();
    codec.to_peer.clear();
    codec.failed = false;
    codec.scan = SCAN_TEXT;
    codec.refused_will.reset();
    codec.refused_do.reset();
    codec.telnet = telnet_init(nullptr, on_event, TELNET_FLAG_PROXY, &codec);
    if (!codec.telnet) codec.failed = true;
}

void telnet_codec_end(TelnetCodec& codec) {
    if (codec.telnet) telnet_free(codec.telnet);
    codec.telnet = nullptr;
}

void telnet_codec_input(TelnetCodec& codec, const char* bytes, size_t size) {
    if (!codec.telnet || size == 0) return;
    static const char unknown_option = char(0xFF);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        unsigned char b = bytes[i];
        switch (codec.scan) {
        case SCAN_TEXT: codec.scan = b == TELNET_IAC ? SCAN_IAC : SCAN_TEXT; break;
        case SCAN_IAC:
            codec.scan = b == TELNET_SB                         ? SCAN_SB_OPTION
                         : b >= TELNET_WILL && b <= TELNET_DONT ? SCAN_OPTION
                                                                : SCAN_TEXT;
            break;
        case SCAN_OPTION: codec.scan = SCAN_TEXT; break;
        case SCAN_SB_OPTION:
            codec.scan = SCAN_TEXT;
            if (b != TELNET_TELOPT_COMPRESS2) break;
            if (i > start) telnet_recv(codec.telnet, bytes + start, i - start);
            telnet_recv(codec.telnet, &unknown_option, 1);
            start = i + 1;
            break;
        }
    }
    if (size > start) telnet_recv(codec.telnet, bytes + start, size - start);
}

void telnet_codec_output(TelnetCodec& codec, std::string_view text) {
    if (!codec.telnet || text.empty()) return;
    telnet_send(codec.telnet, text.data(), text.size());
}
