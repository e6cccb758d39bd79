// Sysop chat: one shared line typed from both sides, echoed to both screens.
#include "io/chat.h"

#include "io/check_point.h"
#include "io/door_io.h"
#include "io/input.h"
#include "io/output.h"
#include "io/print.h"
#include "platform/keyboard.h"

namespace {
constexpr int SYSOP = 1;
constexpr int CALLER = 2;
constexpr size_t CHAT_WIDTH = 80;

// One key of the shared line, from the typist given; true when it ends the chat.
bool take_chat_key(DoorIo& io, DoorKey key, int typist, ChatLine& chat) {
    std::string& line = chat.text;
    if (chat.last_typist != typist)
        door_print(io, typist == SYSOP ? io.kit.messages.sysop_typing : io.kit.messages.caller_typing);
    chat.last_typist = typist;
    if (key.extended()) return false;  // an extended key types nothing
    const char typed = char(key.ascii);
    if (key == ENTER_KEY) {
        line.clear();
        door_new_lines(io, 1);
    } else if (key == BACKSPACE_KEY) {
        if (!line.empty()) {
            line.pop_back();
            door_backspace(io, 1);
        }
    } else if (key == ESC_KEY) {
        return typist == SYSOP;  // the caller cannot end the chat
    } else {
        line += typed;
        if (line.size() < CHAT_WIDTH) {
            door_print(io, std::string_view(&typed, 1));
            return false;
        }
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos) {
            const int q = int(blank) + 1;
            door_backspace(io, 79 - q);
            door_new_lines(io, 1);
            line = line.substr(size_t(q));
            door_print(io, line);
        } else {
            line.clear();
            door_print(io, std::string_view(&typed, 1));
        }
    }
    return false;
}
}  // namespace

void door_chat_begin(DoorIo& io, ChatLine& chat) {
    door_pause_clock(io);
    io.kit.settings.in_chat = true;
    chat = ChatLine{};
    door_print_line(io, io.kit.messages.chat_entered);
    door_print_local(io, io.kit.messages.chat_end_key);
    door_print_line(io, io.kit.messages.chat_hello);
    door_flush_input(io);
}

bool door_chat_pass(DoorIo& io, ChatLine& chat) {
    const std::optional<DoorKey> remote = caller_read_key(io.caller_keys, io.machine.line);
    std::optional<DoorKey> local;
    if (!alt_key_held(io.machine.console)) local = door_local_key(io);
    // both sides may type in one pass: each key is taken, in the order read
    if (remote && take_chat_key(io, *remote, CALLER, chat)) return true;
    if (local && take_chat_key(io, *local, SYSOP, chat)) return true;
    if (!remote && !local) door_print(io, "");  // the clock and the limit stay live
    return false;
}

void door_chat_end(DoorIo& io) {
    door_print_line(io, io.kit.messages.chat_ended);
    io.kit.settings.in_chat = false;
    door_continue_clock(io);
    door_reset_idle(io);
}
