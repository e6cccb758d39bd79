// The sysop's Alt-key commands: chat, the DOS shell, the hang-up, the way
// back to the BBS and the time keys; and the key waits that run them.
#include "io/commands.h"

#include <algorithm>
#include <cmath>

#include "io/chat.h"
#include "io/check_point.h"
#include "io/door_exit.h"
#include "io/door_io.h"
#include "io/input.h"
#include "io/output.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/shell.h"
#include "platform/sysop_log.h"
#include "platform/video.h"

KeySide door_key_ready(DoorIo& io) {
    // keys in hand share their look's sysop keys and carrier check
    if (caller_keys_in_hand(io.caller_keys)) return KeySide::CALLER;
    door_sysop_keys(io);
    if (key_waiting(io.machine.console)) return KeySide::LOCAL;
    return caller_key_waiting(io.caller_keys, io.machine.line) ? KeySide::CALLER : KeySide::NONE;
}

// Ticks from now until due_ms, for a wait's own moment; -1 for none.
static int32_t ticks_until_ms(int64_t due_ms) {
    if (due_ms < 0) return -1;
    const int64_t left = std::max<int64_t>(due_ms - monotonic_ms(), 0);
    return int32_t(std::min<double>(std::ceil(double(left) * TICKS_PER_SECOND / 1000.0), LONGEST_WAIT_TICKS));
}

std::optional<DoorKey> door_wait_key(DoorIo& io, KeyWait& wait) {
    KeySide side = door_key_ready(io);
    if (side == KeySide::NONE) {  // a key in hand: no wait, no inactivity count
        if (!wait.counting) door_idle_begin(io, wait.warned);
        wait.counting = true;
        while ((side = door_key_ready(io)) == KeySide::NONE) {
            if (wait.due_ms >= 0 && monotonic_ms() >= wait.due_ms) return std::nullopt;
            // Blocks until input or the next moment something is due: on this
            // machine the release of the time slice is the wait itself.
            door_idle_wait(io, WaitFor{true, wait.warned, ticks_until_ms(wait.due_ms)});
            door_sysop_keys(io);
            door_idle_step(io, wait.warned);
        }
    }
    // the key found is the one taken: a caller's shares its batch's check
    // point, a local key has one of its own, as every poll gives it
    if (side == KeySide::CALLER) return caller_read_key(io.caller_keys, io.machine.line);
    door_check_point(io);
    return door_local_key(io);
}

std::optional<DoorKey> door_get_key_until(DoorIo& io, KeyWait& wait) {
    if (!caller_keys_in_hand(io.caller_keys)) door_check_point(io);  // else the batch's own look serves
    return door_wait_key(io, wait);
}

DoorKey door_get_key(DoorIo& io) {
    KeyWait wait;
    for (;;) {
        if (const std::optional<DoorKey> key = door_get_key_until(io, wait)) return *key;
    }
}

static void dos_shell(DoorIo& io) {
    const DoorKit& kit = io.kit;
    io.shell_guard = true;
    door_print_line(io, kit.line_end + kit.messages.shelled);
    screen_clear_window(io.screen);
    door_print_local(io, kit.line_end + kit.messages.shell_note);
    video_set_cursor(io.cursor, kit.settings.shell_row - 1, 0);
    run_shell(io.machine);
    door_redraw_status(io);
    door_check_point(io);
    video_set_cursor(io.cursor, 0, 0);
    door_print_line(io, kit.line_end + kit.messages.shell_back + kit.line_end);
    io.shell_guard = false;
}

// Each pass of the chat waits, runs the sysop keys (another Alt-C is refused
// while one runs), then takes the typing.
void door_chat(DoorIo& io) {
    ChatLine line;
    door_chat_begin(io, line);
    do {
        // Waits for a key from either side or what the clock has due: the
        // pass stays live for the clock and the sysop keys without spinning.
        // Keys already in (a burst typed or pasted) are taken without a
        // wait, one from each side a pass.
        if (!caller_key_waiting(io.caller_keys, io.machine.line) && !key_waiting(io.machine.console))
            door_idle_wait(io, WaitFor{});
        door_sysop_keys(io);
    } while (!door_chat_pass(io, line));
    door_chat_end(io);
}

namespace {

[[noreturn]] void hang_up_key(DoorIo& io) {
    call_ended_by(io.machine.record, CallEnd::ALT_H);
    door_hang_up(io);
    door_exit(io);
}

[[noreturn]] void exit_key(DoorIo& io, CallEnd end) {
    call_ended_by(io.machine.record, end);
    door_exit(io);
}

bool time_keys_allowed(const DoorIo& io) { return io.kit.settings.time_keys_on && io.kit.settings.clock_running; }

void take_a_minute(DoorIo& io) {
    if (!time_keys_allowed(io)) return;
    io.idle.idle_start = door_seconds_reading(io);
    io.clock.start_tick -= TIME_KEY_TICKS;
}

void give_a_minute(DoorIo& io) {
    if (!time_keys_allowed(io)) return;
    door_reset_idle(io);
    io.clock.start_tick += TIME_KEY_TICKS;
}

void chat_key(DoorIo& io) {
    door_reset_idle(io);
    if (!io.kit.settings.in_chat) door_chat(io);
}

// The sysop's Alt keys, which both the key poll and a write stuck on a
// caller who stops reading look up here. Those that do not act while output
// is stuck stay queued until it moves, since each of them sends to the
// caller; those that need the exit keys do nothing while those are off.
struct SysopKey {
    uint8_t scan;
    bool while_stuck;
    bool needs_exit_keys;
    void (*act)(DoorIo& io);
};
// clang-format off
constexpr SysopKey SYSOP_KEYS[] = {
    {SCAN_ALT_H,      true,  false, hang_up_key},
    {SCAN_ALT_X,      true,  true,  [](DoorIo& io) { exit_key(io, CallEnd::ALT_X); }},
    {SCAN_ALT_R,      true,  true,  [](DoorIo& io) { exit_key(io, CallEnd::ALT_R); }},
    {SCAN_ALT_J,      false, false, dos_shell},
    {SCAN_ALT_MINUS,  false, false, take_a_minute},
    {SCAN_ALT_EQUALS, false, false, give_a_minute},
    {SCAN_ALT_C,      false, false, chat_key},
};
// clang-format on

bool key_allowed(const DoorIo& io, const SysopKey& key) { return !key.needs_exit_keys || io.kit.settings.exit_keys_on; }

}  // namespace

void door_sysop_keys(DoorIo& io) {
    const bool lost = door_carrier_gone(io);
    if (alt_key_held(io.machine.console) && !io.shell_guard) {
        // an ordinary key (scan 0 here) is no command, and any key that is
        // none of the table's is swallowed with its Alt
        const uint8_t scan = door_local_key(io).value_or(DoorKey{}).scan;
        for (const SysopKey& key : SYSOP_KEYS)
            if (key.scan == scan && key_allowed(io, key)) key.act(io);
    }
    if (lost) door_lost_carrier(io);
}

// From inside a write that waits for a caller who stops reading: the keys
// that end the call act at once, the rest stay queued. F1 waits too.
int32_t door_stuck_keys(DoorIo& io) {
    for (const SysopKey& key : SYSOP_KEYS)
        if (key.while_stuck && key_allowed(io, key) && take_alt_key(io.machine.console, key.scan)) key.act(io);
    // the low-time warning waits until output moves: sent now it would be dropped
    if (door_show_time(io, door_read_clock(io)).time_up) door_time_exceeded(io);
    return tick_count(io.machine.clock) + door_ticks_until_due(io, WaitFor{});
}
