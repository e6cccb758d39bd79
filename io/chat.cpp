// Sysop chat: one shared line typed from both sides, echoed to both screens.
#include "io/chat.h"

#include "io/caller_keys.h"
#include "io/door_screen.h"
#include "io/input.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/timekeeping.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"

namespace {
constexpr int SYSOP = 1;
constexpr int CALLER = 2;
constexpr size_t CHAT_WIDTH = 80;

// One key of the shared line, from the typist given; true when it ends the chat.
bool take_chat_key(const std::string& key, int typist, int& last_typist, std::string& line) {
    if (last_typist != typist) door_print(door_kit.messages[typist == SYSOP ? 4 : 5]);
    last_typist = typist;
    if (key.size() == 2) return false;  // an extended key types nothing
    if (key == "\r") {
        line.clear();
        door_new_lines(1);
    } else if (key == "\b") {
        if (!line.empty()) {
            line.pop_back();
            door_backspace(1);
        }
    } else if (key == "\x1b") {
        return typist == SYSOP;  // the caller cannot end the chat
    } else {
        line += key;
        if (line.size() < CHAT_WIDTH) {
            door_print(key);
            return false;
        }
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos) {
            const int q = int(blank) + 1;
            door_backspace(79 - q);
            door_new_lines(1);
            line = line.substr(size_t(q));
            door_print(line);
        } else {
            line.clear();
            door_print(key);
        }
    }
    return false;
}
}  // namespace

void door_chat() {
    door_pause_clock();
    door_option(opt::in_chat) = 1;
    int last_typist = 0;
    door_print_line(door_kit.messages[1]);
    door_print_local(door_kit.messages[2]);
    door_print_line(door_kit.messages[3]);
    door_flush_input();
    std::string line;
    for (;;) {
        // Waits for a key from either side or the next tick: the pass stays
        // live for the clock and the sysop keys without spinning.
        door_idle_wait();
        door_sysop_keys();
        const std::string remote = caller_read_key();
        std::string local;
        if (!alt_key_held() && key_waiting()) local = bios_key_string(read_key());
        // both sides may type in one pass: each key is taken, in the order read
        if (!remote.empty() && take_chat_key(remote, CALLER, last_typist, line)) break;
        if (!local.empty() && take_chat_key(local, SYSOP, last_typist, line)) break;
        if (remote.empty() && local.empty()) door_print("");  // the clock and the limit stay live
    }
    door_print_line(door_kit.messages[6]);
    door_option(opt::in_chat) = 0;
    door_continue_clock();
    door_reset_idle();
}
