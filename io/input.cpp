// Keys from both sides, the inactivity watch and the carrier check.
#include "io/input.h"

#include <algorithm>
#include <cmath>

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

int32_t door_seconds_reading(const DoorIo& io) { return tick_count(io.machine.clock) / 18; }

std::optional<DoorKey> door_local_key(DoorIo& io) {
    if (!key_waiting(io.machine.console)) return std::nullopt;
    return door_key(read_key(io.machine.console));
}

std::optional<DoorKey> door_poll_key(DoorIo& io) {
    // keys taken from the line in one look share that look's check point: a
    // caller who floods costs one clock reading a batch, not several a byte
    if (!caller_keys_in_hand(io.caller_keys) || key_waiting(io.machine.console)) door_check_point(io);
    if (const std::optional<DoorKey> key = door_local_key(io)) return key;
    return caller_read_key(io.caller_keys, io.machine.line);
}

void door_idle_begin(DoorIo& io, bool& warned) {
    io.idle.idle_start = door_seconds_reading(io);
    warned = false;
}

void door_idle_step(DoorIo& io, bool& warned) {
    IdleTimer& t = io.idle;
    const int32_t limit = io.kit.settings.inactivity_secs;
    t.idle_now = door_seconds_reading(io);
    door_check_point(io);
    if (t.idle_now - t.idle_start < 0) t.idle_now += DAY_TICKS / 18;
    if (t.idle_now - t.idle_start > limit - 30 && !warned) {
        door_beep(io);
        door_print_line(io, io.kit.messages.idle_warning);
        warned = true;
    }
    if (t.idle_now - t.idle_start <= limit) return;
    call_ended_by(io.machine.record, CallEnd::INACTIVITY);
    door_print_line(io, io.kit.messages.idle_hang_up);
    wait_ticks(io.machine, 54);
    door_hang_up(io);
    door_exit(io);
}

void door_reset_idle(DoorIo& io) { io.idle.idle_now = io.idle.idle_start = door_seconds_reading(io); }

// Ticks from the tick count now until a seconds reading of the inactivity
// count reaches target, read as door_idle_step reads it.
static int32_t ticks_to_reading(const DoorIo& io, int32_t now, int32_t target) {
    const int32_t offset = now / 18 - io.idle.idle_start < 0 ? DAY_TICKS / 18 : 0;
    return (target - offset) * 18 - now;
}

// Ticks until the door must act on a lost line: at once where the carrier
// watch is on (the next look ends the call), else when its grace has
// passed; -1 while the line is up.
static int32_t ticks_to_lost_line_due(const DoorIo& io) {
    const int64_t lost_at = serial_lost_at_ms(io.machine.line);
    if (lost_at < 0) return -1;
    if (io.kit.settings.carrier_watch) return 1;
    const int64_t left_ms = lost_at + LOST_LINE_GRACE_MS + 1 - monotonic_ms();
    return int32_t(std::clamp<double>(std::ceil(double(left_ms) * TICKS_PER_SECOND / 1000.0), 1, LONGEST_WAIT_TICKS));
}

int32_t door_ticks_until_due(DoorIo& io, const WaitFor& w) {
    const int32_t now = tick_count(io.machine.clock);
    // a new day: every count is read afresh once the tick count has wrapped
    int32_t ticks = BIOS_DAY_TICKS - now;
    ticks = std::min(ticks, door_clock_ticks_to_change(io, door_read_clock(io)));
    if (w.inactivity) {
        const int32_t limit = io.kit.settings.inactivity_secs;
        if (!w.warned) ticks = std::min(ticks, ticks_to_reading(io, now, io.idle.idle_start + limit - 29));
        ticks = std::min(ticks, ticks_to_reading(io, now, io.idle.idle_start + limit + 1));
    }
    if (w.ticks >= 0) ticks = std::min(ticks, w.ticks);
    if (const int32_t lost = ticks_to_lost_line_due(io); lost >= 0) ticks = std::min(ticks, lost);
    ticks = std::min(ticks, LONGEST_WAIT_TICKS);
    // what is due now is looked at on the next tick, as a wait always has
    return std::max(ticks, 1);
}

void door_idle_wait(DoorIo& io, const WaitFor& w) {
    const int32_t ticks = door_ticks_until_due(io, w);
    // the rest of an escape sequence may still come: wake for it, or when
    // its window has passed, whichever is first; a slow link's window may
    // outlast what else falls due
    const int64_t keys_due = key_decoder_due_ms(io.caller_keys);
    if (keys_due >= 0)
        yield_until_ms(
            io.machine,
            std::min<int64_t>(keys_due, monotonic_ms() + int64_t(std::ceil(ticks * 1000.0 / TICKS_PER_SECOND))));
    else
        yield_time_slice(io.machine, tick_count(io.machine.clock) + ticks);
}

bool door_carrier_gone(const DoorIo& io) {
    return io.kit.settings.carrier_watch && serial_carrier_lost(io.machine.line) != 0;
}

void door_check_carrier(DoorIo& io) {
    if (door_carrier_gone(io)) door_lost_carrier(io);
}

bool door_line_gone_past_grace(const DoorIo& io) {
    const int64_t lost_at = serial_lost_at_ms(io.machine.line);
    return lost_at >= 0 && monotonic_ms() - lost_at > LOST_LINE_GRACE_MS;
}

void door_flush_input(DoorIo& io) {
    caller_flush_keys(io.caller_keys, io.machine.line);
    while (key_waiting(io.machine.console)) read_key(io.machine.console);
}
