// Telnet through libtelnet, which parses the stream; the answers are ours:
// each option the caller asks for is refused once and never again (so two
// ends that disagree cannot loop), and we never ask for anything: the BBS
// negotiated the session before it started us.
#include "platform/posix/telnet_codec.h"

#include <libtelnet.h>


static void take_data(TelnetCodec& codec, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char b = bytes[i];
        // Enter arrives as CR LF or CR NUL; the door wants one CR
        if (codec.after_cr && (b == '\n' || b == '\0')) {
            codec.after_cr = false;
            continue;
        }
        codec.after_cr = b == '\r';
        codec.data.push_back(b);
    }
}

static void refuse(TelnetCodec& codec, std::bitset<256>& refused, unsigned char answer, unsigned char option) {
    if (refused[option]) return;
    refused[option] = true;
    telnet_negotiate(codec.telnet, answer, option);
}

static void on_event(telnet_t*, telnet_event_t* ev, void* user) {
    TelnetCodec& codec = *static_cast<TelnetCodec*>(user);
    switch (ev->type) {
    case TELNET_EV_DATA: take_data(codec, ev->data.buffer, ev->data.size); break;
    case TELNET_EV_SEND: codec.to_peer.append(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_WILL: refuse(codec, codec.refused_will, TELNET_DONT, ev->neg.telopt); break;
    case TELNET_EV_DO: refuse(codec, codec.refused_do, TELNET_WONT, ev->neg.telopt); break;
    case TELNET_EV_ERROR: codec.failed = true; break;
    default: break;  // commands, options and subnegotiations carry nothing for the door
    }
}

void telnet_codec_start(TelnetCodec& codec) {
    telnet_codec_end(codec);
    codec.data.clear();
    codec.to_peer.clear();
    codec.after_cr = false;
    codec.failed = false;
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
    telnet_recv(codec.telnet, bytes, size);
}

void telnet_codec_output(TelnetCodec& codec, std::string_view text) {
    if (!codec.telnet || text.empty()) return;
    telnet_send(codec.telnet, text.data(), text.size());
}
