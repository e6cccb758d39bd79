// Keys from both sides, the inactivity watch and the carrier check.
#include "io/input.h"

#include "io/caller_keys.h"
#include "io/check_point.h"
#include "io/door_exit.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"

IdleTimer idle_timer;

int32_t door_seconds_reading() { return tick_count() / 18; }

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

void door_idle_begin(bool& warned) {
    idle_timer.idle_start = door_seconds_reading();
    warned = false;
}

void door_idle_step(bool& warned) {
    const int32_t limit = door_kit.inactivity_secs;
    idle_timer.idle_now = door_seconds_reading();
    door_check_time(0);
    if (idle_timer.idle_now - idle_timer.idle_start < 0) idle_timer.idle_now += DAY_TICKS / 18;
    if (idle_timer.idle_now - idle_timer.idle_start > limit - 30 && !warned) {
        door_beep();
        door_print_line(door_kit.messages.idle_warning);
        warned = true;
    }
    if (idle_timer.idle_now - idle_timer.idle_start <= limit) return;
    door_print_line(door_kit.messages.idle_hang_up);
    wait_ticks(54);
    door_hang_up();
    door_exit();
}

void door_reset_idle() { idle_timer.idle_now = idle_timer.idle_start = door_seconds_reading(); }

void door_idle_wait() {
    // the rest of an escape sequence comes at once or not at all: a clock
    // tick is enough to tell, whatever else arrives meanwhile
    if (caller_keys.pending_count > 0)
        wait_ticks(1);
    else
        yield_time_slice();
}

bool door_carrier_gone() { return door_kit.settings.carrier_watch == 1 && serial_carrier_lost() != 0; }

void door_check_carrier() {
    if (door_carrier_gone()) door_lost_carrier();
}

void door_flush_input() {
    caller_flush_keys();
    while (key_waiting()) read_key();
}
