// Sysop chat: one shared line typed from both sides, echoed to both screens.
#include "io/chat.h"

#include "io/input.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/screen.h"
#include "io/timekeeping.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"

namespace {
constexpr int SYSOP = 1;
constexpr int CALLER = 2;
constexpr size_t CHAT_WIDTH = 80;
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
        yield_time_slice();
        door_sysop_keys();
        std::string remote;
        if (serial_data_waiting()) remote = std::string(1, char(serial_read_char()));
        std::string local;
        if (!alt_key_held() && key_waiting()) {
            BiosKey k = read_key();
            local = k.ascii ? std::string(1, char(k.ascii)) : std::string{'\0', char(k.scan)};
        }
        std::string key;
        if (!local.empty()) {
            key = local;
            if (last_typist != SYSOP) door_print(door_kit.messages[4]);
            last_typist = SYSOP;
        } else if (!remote.empty()) {
            key = remote;  // dropped when the sysop typed in the same pass
            if (last_typist != CALLER) door_print(door_kit.messages[5]);
            last_typist = CALLER;
        }
        if (key.size() == 2) continue;
        if (key == "\r") {
            line.clear();
            door_new_lines(1);
        } else if (key == "\b") {
            if (!line.empty()) {
                line.pop_back();
                door_backspace(1);
            }
        } else if (key == "\x1b") {
            if (last_typist == SYSOP) break;
        } else {
            line += key;
            if (line.size() < CHAT_WIDTH) {
                door_print(key);
                continue;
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
    }
    door_print_line(door_kit.messages[6]);
    door_option(opt::in_chat) = 0;
    door_continue_clock();
    door_reset_idle();
    door_option(opt::after_chat_or_shell) = 1;
}
