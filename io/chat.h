// Sysop chat: a shared line typed from both sides, with the caller's clock
// paused. The chat is three steps; the sysop's commands (io/commands.h) drive
// them and run the sysop keys at every pass.
#pragma once
#include <string>

struct DoorIo;

// The line being typed and who typed last.
struct ChatLine {
    std::string text;
    int last_typist = 0;
};

// The clock paused, the greeting on both screens, the input dropped.
void door_chat_begin(DoorIo& io, ChatLine& chat);
// One pass: the keys that wait on either side, each typed in the order read
// (or, with none, the check point). True when the sysop ended the chat.
bool door_chat_pass(DoorIo& io, ChatLine& chat);
// The closing words, the clock going on, a fresh inactivity count.
void door_chat_end(DoorIo& io);
