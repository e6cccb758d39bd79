// Telnet on the caller's socket, as plain functions over bytes: what the
// caller typed comes out as data, our refusals go back, our output has every
// 0xFF doubled.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;

struct TelnetCodec {
    telnet_t* telnet = nullptr;
    std::string data;     // decoded input, appended
    std::string to_peer;  // bytes to send to the caller, appended (replies and encoded output)
    bool failed = false;  // libtelnet gave up on the stream
    uint8_t scan = 0;     // where the input stands in IAC sequences, to find a subnegotiation's option
    std::bitset<256> refused_will, refused_do;
};

void telnet_codec_start(TelnetCodec& codec);
void telnet_codec_end(TelnetCodec& codec);
// Decodes bytes received from the caller into codec.data; replies to the
// caller's requests go to codec.to_peer.
void telnet_codec_input(TelnetCodec& codec, const char* bytes, size_t size);
// Encodes the door's output into codec.to_peer.
void telnet_codec_output(TelnetCodec& codec, std::string_view text);
