// The sysop's Alt-key commands: chat, the DOS shell, the hang-up, the way
// back to the BBS and the time keys; and the key waits that run them.
#include "io/commands.h"

#include "io/caller_keys.h"
#include "io/chat.h"
#include "io/check_point.h"
#include "io/door_exit.h"
#include "io/door_screen.h"
#include "io/input.h"
#include "io/kit.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/video.h"

int16_t shell_guard = 0;

int door_key_ready() {
    door_sysop_keys();
    if (key_waiting()) return 1;
    return caller_key_waiting() ? 1 : 0;
}

void door_wait_key() {
    bool warned;
    door_idle_begin(warned);
    for (;;) {
        if (door_key_ready()) return;
        // Blocks until input or the next tick: on this machine the release of
        // the time slice is the wait itself.
        door_idle_wait();
        door_sysop_keys();
        door_idle_step(warned);
    }
}

std::string door_get_key() {
    door_check_time(0);
    for (;;) {
        door_wait_key();
        std::string key = door_poll_key();
        if (!key.empty()) return key;
    }
}

static void dos_shell() {
    shell_guard = 1;
    door_print_line(door_kit.line_end + door_kit.messages.shelled);
    screen_clear_window(door_screen);
    door_print_local(door_kit.line_end + door_kit.messages.shell_note);
    video_set_cursor(door_cursor, door_kit.settings.shell_row - 1, 0);
    run_shell();
    door_check_time(1);
    door_check_time(0);
    video_set_cursor(door_cursor, 0, 0);
    door_print_line(door_kit.line_end + door_kit.messages.shell_back + door_kit.line_end);
    shell_guard = 0;
}

// Each pass of the chat waits, runs the sysop keys (another Alt-C is refused
// while one runs), then takes the typing.
void door_chat() {
    ChatLine line;
    door_chat_begin(line);
    do {
        // Waits for a key from either side or the next tick: the pass stays
        // live for the clock and the sysop keys without spinning.
        door_idle_wait();
        door_sysop_keys();
    } while (!door_chat_pass(line));
    door_chat_end();
}

static bool time_keys_allowed() {
    return door_kit.settings.time_keys_on == 1 && door_kit.settings.clock_running != 0;
}

void door_sysop_keys() {
    const bool lost = door_carrier_gone();
    if (alt_key_held() && shell_guard == 0) {
        switch (read_bios_key()) {
        case -SCAN_ALT_R:
        case -SCAN_ALT_X:
            if (door_kit.settings.exit_keys_on == 1) door_exit();
            break;
        case -SCAN_ALT_H:
            door_hang_up();
            door_exit();
        case -SCAN_ALT_J: dos_shell(); break;
        case -SCAN_ALT_MINUS:
            if (time_keys_allowed()) {
                idle_timer.idle_start = door_seconds_reading();
                door_clock.start_tick -= TIME_KEY_TICKS;
            }
            break;
        case -SCAN_ALT_EQUALS:
            if (time_keys_allowed()) {
                door_reset_idle();
                door_clock.start_tick += TIME_KEY_TICKS;
            }
            break;
        case -SCAN_ALT_C:
            door_reset_idle();
            if (door_kit.settings.in_chat == 0) door_chat();
            break;
        default: break;  // any other key taken with Alt held is swallowed
        }
    }
    if (lost) door_lost_carrier();
}

// From inside a write that waits for a caller who stops reading: the keys
// that end the call act at once. The rest (chat, the shell, the time keys,
// F1) stay queued until output moves, since each of them sends to the caller.
void door_stuck_keys() {
    if (take_alt_key(SCAN_ALT_H)) {
        door_hang_up();
        door_exit();
    }
    if (door_kit.settings.exit_keys_on == 1 && (take_alt_key(SCAN_ALT_X) || take_alt_key(SCAN_ALT_R)))
        door_exit();
}
