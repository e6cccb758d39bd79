// Keys from both sides, the inactivity watch, the carrier check and the
// sysop's Alt-key commands.
#include "io/input.h"

#include "io/caller_keys.h"
#include "io/caller_output.h"
#include "io/chat.h"
#include "io/door_screen.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/timekeeping.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "startup/door_main.h"

IdleTimer idle_timer;
int16_t shell_guard = 0;

// The inactivity count's unit: ticks / 18, close to but not quite a second.
static int32_t seconds_reading() { return tick_count() / 18; }

std::string bios_key_string(BiosKey k) {
    if (k.ascii != 0) return std::string(1, char(k.ascii));
    return std::string{'\0', char(k.scan)};
}

int read_bios_key() {
    if (!key_waiting()) return 0;
    BiosKey k = read_key();
    return k.ascii != 0 ? k.ascii : -int(k.scan);
}

std::string door_poll_key() {
    door_check_time(0);
    if (key_waiting()) return bios_key_string(read_key());
    return caller_read_key();
}

int door_key_ready() {
    door_sysop_keys();
    if (key_waiting()) return 1;
    return caller_key_waiting() ? 1 : 0;
}

void door_idle_begin(bool& warned) {
    idle_timer.idle_start = seconds_reading();
    warned = false;
}

void door_idle_step(bool& warned) {
    const int32_t limit = door_kit.inactivity_secs;
    idle_timer.idle_now = seconds_reading();
    door_check_time(0);
    if (idle_timer.idle_now - idle_timer.idle_start < 0) idle_timer.idle_now += DAY_TICKS / 18;
    if (idle_timer.idle_now - idle_timer.idle_start > limit - 30 && !warned) {
        door_beep();
        door_print_line(door_kit.messages[7]);
        warned = true;
    }
    if (idle_timer.idle_now - idle_timer.idle_start <= limit) return;
    door_print_line(door_kit.messages[8]);
    wait_ticks(54);
    door_hang_up();
    door_exit();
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

void door_idle_wait() {
    // the rest of an escape sequence comes at once or not at all: a clock
    // tick is enough to tell, whatever else arrives meanwhile
    if (caller_keys.pending_count > 0)
        wait_ticks(1);
    else
        yield_time_slice();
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
    door_print_line(door_kit.line_end + door_kit.messages[26]);
    screen_clear_window(door_screen);
    door_print_local(door_kit.line_end + door_kit.messages[27]);
    video_set_cursor(door_cursor, door_option(opt::shell_row) - 1, 0);
    run_shell();
    door_check_time(1);
    door_check_time(0);
    video_set_cursor(door_cursor, 0, 0);
    door_print_line(door_kit.line_end + door_kit.messages[28] + door_kit.line_end);
    shell_guard = 0;
}

static bool time_keys_allowed() {
    return door_option(opt::time_keys_on) == 1 && door_option(opt::clock_running) != 0;
}

static bool carrier_gone() { return door_option(opt::carrier_watch) == 1 && serial_carrier_lost() != 0; }

void door_check_carrier() {
    if (carrier_gone()) door_lost_carrier();
}

void door_sysop_keys() {
    const bool lost = carrier_gone();
    if (alt_key_held() && shell_guard == 0) {
        switch (read_bios_key()) {
        case -SCAN_ALT_R:
        case -SCAN_ALT_X:
            if (door_option(opt::exit_keys_on) == 1) door_exit();
            break;
        case -SCAN_ALT_H:
            door_hang_up();
            door_exit();
        case -SCAN_ALT_J: dos_shell(); break;
        case -SCAN_ALT_MINUS:
            if (time_keys_allowed()) {
                idle_timer.idle_start = seconds_reading();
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
            if (door_option(opt::in_chat) == 0) door_chat();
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
    if (door_option(opt::exit_keys_on) == 1 && (take_alt_key(SCAN_ALT_X) || take_alt_key(SCAN_ALT_R)))
        door_exit();
}

void door_reset_idle() { idle_timer.idle_now = idle_timer.idle_start = seconds_reading(); }

void door_hang_up() {
    door_status_notice(door_kit.messages[14]);
    if (door_link.local_mode == 1) return;
    serial_set_dtr(0);
    wait_ticks(door_option(opt::hangup_ticks));
    serial_set_dtr(1);
}

void door_lost_carrier() {
    door_status_notice(door_kit.messages[15]);
    wait_ticks(door_option(opt::no_carrier_ticks));
    door_exit();
}

void door_flush_input() {
    caller_flush_keys();
    while (key_waiting()) read_key();
}

void door_beep() { door_send_raw(door_kit.bell); }

void door_send_raw(std::string_view text) { serial_send(caller_bytes(text, door_kit.emulation)); }
