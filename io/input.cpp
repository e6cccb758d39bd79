// Keys from both sides, the inactivity watch and the carrier check.
#include "io/input.h"

#include <algorithm>

#include "io/check_point.h"
#include "io/door_exit.h"
#include "io/door_io.h"
#include "io/output.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"

int32_t door_seconds_reading() { return tick_count() / 18; }

std::optional<DoorKey> door_local_key() {
    if (!key_waiting()) return std::nullopt;
    return door_key(read_key());
}

std::optional<DoorKey> door_poll_key(DoorIo& io) {
    // keys taken from the line in one look share that look's check point: a
    // caller who floods costs one clock reading a batch, not several a byte
    if (io.caller_keys.keys.empty() || key_waiting()) door_check_point(io);
    if (const std::optional<DoorKey> key = door_local_key()) return key;
    return caller_read_key(io.caller_keys);
}

void door_idle_begin(DoorIo& io, bool& warned) {
    io.idle.idle_start = door_seconds_reading();
    warned = false;
}

void door_idle_step(DoorIo& io, bool& warned) {
    IdleTimer& t = io.idle;
    const int32_t limit = io.kit.settings.inactivity_secs;
    t.idle_now = door_seconds_reading();
    door_check_point(io);
    if (t.idle_now - t.idle_start < 0) t.idle_now += DAY_TICKS / 18;
    if (t.idle_now - t.idle_start > limit - 30 && !warned) {
        door_beep(io);
        door_print_line(io, io.kit.messages.idle_warning);
        warned = true;
    }
    if (t.idle_now - t.idle_start <= limit) return;
    call_ended_by("inactivity");
    door_print_line(io, io.kit.messages.idle_hang_up);
    wait_ticks(54);
    door_hang_up(io);
    door_exit(io);
}

void door_reset_idle(DoorIo& io) { io.idle.idle_now = io.idle.idle_start = door_seconds_reading(); }

// Ticks from the tick count now until a seconds reading of the inactivity
// count reaches target, read as door_idle_step reads it.
static int32_t ticks_to_reading(const DoorIo& io, int32_t now, int32_t target) {
    const int32_t offset = now / 18 - io.idle.idle_start < 0 ? DAY_TICKS / 18 : 0;
    return (target - offset) * 18 - now;
}

int32_t door_ticks_until_due(DoorIo& io, const WaitFor& w) {
    const int32_t now = tick_count();
    // a new day: every count is read afresh once the tick count has wrapped
    int32_t ticks = BIOS_DAY_TICKS - now;
    ticks = std::min(ticks, door_clock_ticks_to_change(io, door_read_clock(io)));
    if (w.inactivity) {
        const int32_t limit = io.kit.settings.inactivity_secs;
        if (!w.warned) ticks = std::min(ticks, ticks_to_reading(io, now, io.idle.idle_start + limit - 29));
        ticks = std::min(ticks, ticks_to_reading(io, now, io.idle.idle_start + limit + 1));
    }
    if (w.ticks >= 0) ticks = std::min(ticks, w.ticks);
    ticks = std::min(ticks, LONGEST_WAIT_TICKS);
    // what is due now is looked at on the next tick, as a wait always has
    return std::max(ticks, 1);
}

void door_idle_wait(DoorIo& io, const WaitFor& w) {
    // the rest of an escape sequence may still come: wake for it, or when
    // its window has passed, whichever is first
    const int64_t keys_due = caller_keys_due_ms(io.caller_keys);
    if (keys_due >= 0)
        yield_until_ms(keys_due);
    else
        yield_time_slice(tick_count() + door_ticks_until_due(io, w));
}

bool door_carrier_gone(const DoorIo& io) { return io.kit.settings.carrier_watch && serial_carrier_lost() != 0; }

void door_check_carrier(DoorIo& io) {
    if (door_carrier_gone(io)) door_lost_carrier(io);
}

void door_flush_input(DoorIo& io) {
    caller_flush_keys(io.caller_keys);
    while (key_waiting()) read_key();
}
