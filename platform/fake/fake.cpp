// The scripted backend: every platform service over fake::state.
#include "platform/fake/fake.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/call_end.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "platform/sysop_log.h"
#include "platform/sysop_messages.h"
#include "platform/video.h"

namespace fake {

State state;
static std::string temp_dir;
// The last reset's directory goes with the process that made it (a test's
// forked child leaves it to its parent).
static const struct TempDirRemover {
    pid_t maker = getpid();
    ~TempDirRemover() {
        std::error_code ignored;
        if (!temp_dir.empty() && getpid() == maker) std::filesystem::remove_all(temp_dir, ignored);
    }
} temp_dir_remover;

static void deliver(const Event& e) {
    switch (e.kind) {
    case Event::KEY:
        if (state.f1_trap && e.key.key.ascii == 0 && e.key.key.scan == SCAN_F1)
            state.f1_hit = true;
        else
            state.keys.push_back(e.key);
        break;
    case Event::LINE_BYTES: state.line_in += e.bytes; break;
    case Event::CARRIER_DROP:
        if (state.carrier) state.carrier_lost_at_ms = monotonic_ms();
        state.carrier = false;
        break;
    case Event::CALL: e.call(); break;
    }
}

static void deliver_due() {
    while (!state.timed.empty() && state.timed.front().at_tick <= state.ticks) {
        Event e = state.timed.front();
        state.timed.pop_front();
        deliver(e);
    }
}

static void advance_tick() {
    ++state.ticks;
    if (state.ticks > state.max_ticks) throw std::runtime_error("fake: the door waited without end");
    deliver_due();
}

static void advance_to(int64_t tick) {
    if (tick > state.max_ticks) throw std::runtime_error("fake: the door waited without end");
    state.ticks = tick;
    deliver_due();
}

static void schedule(Event e) {
    auto pos = std::upper_bound(state.timed.begin(), state.timed.end(), e.at_tick,
                                [](int64_t t, const Event& x) { return t < x.at_tick; });
    state.timed.insert(pos, e);
    deliver_due();
}

void reset(int32_t start_tick) {
    // the console shows what it showed: a door alive across the reset keeps its screen
    const VideoCells* cells = state.shown_cells;
    const HardwareCursor* cursor = state.shown_cursor;
    state = State{};
    state.shown_cells = cells;
    state.shown_cursor = cursor;
    state.start_tick = start_tick;
    if (!temp_dir.empty()) std::filesystem::remove_all(temp_dir);
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/grinbox-test-XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("fake: no temporary directory");
    temp_dir = made;
    std::filesystem::current_path(temp_dir);
}

int64_t now() { return state.ticks; }

void key_at(int64_t tick, uint8_t ascii, uint8_t scan, bool alt) {
    Event e;
    e.at_tick = tick;
    e.kind = Event::KEY;
    e.key = Key{BiosKey{ascii, scan}, alt};
    schedule(e);
}
void line_at(int64_t tick, const std::string& bytes) {
    Event e;
    e.at_tick = tick;
    e.kind = Event::LINE_BYTES;
    e.bytes = bytes;
    schedule(e);
}
void carrier_drop_at(int64_t tick) {
    Event e;
    e.at_tick = tick;
    e.kind = Event::CARRIER_DROP;
    schedule(e);
}
void call_at(int64_t tick, std::function<void()> call) {
    Event e;
    e.at_tick = tick;
    e.kind = Event::CALL;
    e.call = std::move(call);
    schedule(e);
}
void type_key(uint8_t ascii, uint8_t scan, bool alt) {
    Event e;
    e.kind = Event::KEY;
    e.key = Key{BiosKey{ascii, scan}, alt};
    state.on_idle.push_back(e);
}
void type_alt(uint8_t scan) { type_key(0, scan, true); }
void type_line(const std::string& bytes) {
    Event e;
    e.kind = Event::LINE_BYTES;
    e.bytes = bytes;
    state.on_idle.push_back(e);
}
void type_carrier_drop() {
    Event e;
    e.kind = Event::CARRIER_DROP;
    state.on_idle.push_back(e);
}
void type_call(std::function<void()> call) {
    Event e;
    e.kind = Event::CALL;
    e.call = std::move(call);
    state.on_idle.push_back(e);
}

std::string take_line_output() {
    std::string out;
    out.swap(state.line_out);
    return out;
}

const std::string& directory() { return temp_dir; }

void write_file(const std::string& name, const std::string& content) {
    std::ofstream f(temp_dir + "/" + name, std::ios::binary);
    f << content;
}
std::string read_file(const std::string& name) {
    std::ifstream f(temp_dir + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

static const VideoCells& shown() {
    if (!state.shown_cells) throw std::runtime_error("fake: no screen shown");
    return *state.shown_cells;
}

std::string screen_row(int row) {
    std::string s;
    for (int c = 1; c <= SCREEN_COLS; ++c) s += char(screen_char(row, c));
    return s;
}
uint8_t screen_attr(int row, int col) { return shown().attr_at(row, col); }
uint8_t screen_char(int row, int col) { return shown().char_at(row, col); }

}  // namespace fake

using fake::state;

// The machine's objects: the script (fake::state) is what they hold.
struct CallerLine {};
struct SysopConsole {};
struct MachineClock {};
struct MachineParts {
    CallerLine line;
    SysopConsole console;
    MachineClock clock;
};

// clock
static int32_t script_tick_count() { return int32_t((state.start_tick + state.ticks) % BIOS_DAY_TICKS); }
int32_t tick_count(const MachineClock&) { return script_tick_count(); }
void wait_ticks(Machine&, int n) {
    ++state.waits;
    for (int i = 0; i < std::abs(n); ++i) fake::advance_tick();
}
double seconds_since_midnight(const MachineClock&) { return script_tick_count() / TICKS_PER_SECOND; }
int64_t monotonic_ms() { return int64_t(double(state.ticks) * 1000.0 / TICKS_PER_SECOND); }
// a fixed day in 2026, midnight UTC, plus the script's time
int64_t calendar_now() { return 1798675200 + monotonic_ms() / 1000; }
int64_t calendar_local_midnight(int days_back) { return 1798675200 - int64_t(days_back) * 86400; }

// keyboard
bool key_waiting(SysopConsole&) { return !state.keys.empty(); }
BiosKey read_key(SysopConsole&) {
    if (state.keys.empty()) return {};
    BiosKey k = state.keys.front().key;
    state.keys.pop_front();
    ++state.input_taken;
    return k;
}
bool alt_key_held(SysopConsole&) { return !state.keys.empty() && state.keys.front().alt; }
bool take_alt_key(SysopConsole&, uint8_t scan) {
    for (auto k = state.keys.begin(); k != state.keys.end(); ++k) {
        if (!k->alt || k->key.scan != scan) continue;
        state.keys.erase(k);
        ++state.input_taken;
        return true;
    }
    return false;
}
void keyboard_trap_f1(SysopConsole&, bool on) { state.f1_trap = on; }
bool keyboard_f1_trapped(SysopConsole&) {
    bool hit = state.f1_hit;
    state.f1_hit = false;
    return hit;
}

// As on the real machine, input that waits cuts the wait short only while
// the door is taking it: a loop that leaves it waiting sleeps to its deadline.
static bool input_being_taken() {
    const bool progress = state.input_taken != state.input_taken_at_yield;
    state.input_taken_at_yield = state.input_taken;
    return progress && (!state.keys.empty() || (!state.line_in.empty() && state.line_open));
}

// One wait: input that is being taken ends it at once, a person's next step comes
// now, else the clock jumps to the deadline or the first scripted event,
// whichever is sooner (at least a tick: a deadline met already is looked at
// on the next one).
void yield_time_slice(Machine&, int32_t due_tick) {
    ++state.waits;
    if (state.on_wait) state.on_wait();
    if (input_being_taken()) return;
    if (!state.on_idle.empty()) {
        fake::Event e = state.on_idle.front();
        state.on_idle.pop_front();
        fake::deliver(e);
        return;
    }
    int64_t until = state.ticks + std::max(ticks_between(script_tick_count(), due_tick), 1);
    if (!state.timed.empty()) until = std::min(until, std::max(state.timed.front().at_tick, state.ticks + 1));
    fake::advance_to(until);
}
// The script clock moves in whole ticks: to the first one at or past due_ms.
// The person does not type meanwhile (a window is no wait for them), though
// what the script times comes when it is due.
void yield_until_ms(Machine&, int64_t due_ms) {
    ++state.waits;
    if (input_being_taken()) return;
    int64_t t = state.ticks + 1;
    while (int64_t(double(t) * 1000.0 / TICKS_PER_SECOND) < due_ms && t < state.ticks + 1000) ++t;
    if (!state.timed.empty()) t = std::min(t, std::max(state.timed.front().at_tick, state.ticks + 1));
    fake::advance_to(t);
}

// serial
void serial_open(CallerLine&, int port, LineHandshake) {
    state.port = port;
    state.line_open = port != 0;
}
void serial_send(CallerLine&, std::string_view text) {
    if (!state.line_open) return;
    if (!state.carrier) return;
    if (state.in_stuck_handler || state.line_abandoned) {
        state.line_dropped.append(text);
        return;
    }
    state.line_out.append(text);
    if (state.terminal) state.terminal(text);
    while (state.ticks < state.line_stuck_until && state.carrier) {
        if (state.stuck_handler) {
            ++state.stuck_handler_calls;
            state.in_stuck_handler = true;
            try {
                state.stuck_handler(state.stuck_context);
            } catch (...) {
                state.in_stuck_handler = false;
                state.line_abandoned = state.line_open;
                throw;
            }
            state.in_stuck_handler = false;
        }
        fake::advance_tick();
    }
}
void serial_push_output(CallerLine&) { ++state.pushes; }
int serial_data_waiting(CallerLine&) {
    if (!state.line_open || state.line_in.empty()) return 0;
    return 1;
}
uint8_t serial_read_char(CallerLine&) {
    if (state.line_in.empty()) return 0;
    uint8_t b = uint8_t(state.line_in.front());
    state.line_in.erase(0, 1);
    ++state.input_taken;
    return b;
}
int serial_carrier_lost(CallerLine&) { return state.line_open && !state.carrier ? 1 : 0; }
int64_t serial_lost_at_ms(const CallerLine&) {
    return state.line_open && !state.carrier ? state.carrier_lost_at_ms : -1;
}
void serial_set_dtr(CallerLine&, int on) { state.dtr_changes.push_back(on); }
void serial_flush_input(CallerLine&) { state.line_in.clear(); }
void serial_close(CallerLine&) {
    state.line_open = false;
    state.line_abandoned = false;
}
void serial_time_left(CallerLine&, int32_t seconds) { state.seconds_left = seconds; }
bool serial_line_named(const CallerLine&) { return state.line_named; }
void serial_set_stuck_handler(CallerLine&, int32_t (*handler)(void*), void* context) {
    state.stuck_handler = handler;
    state.stuck_context = context;
}
std::string serial_charset_setting(const CallerLine&) { return state.charset_setting; }
bool serial_is_interactive(const CallerLine&) { return state.line_open && state.line_interactive; }
bool serial_relayed_by_bbs(const CallerLine&) { return state.line_open && state.line_relayed; }
int serial_round_trip_ms(const CallerLine&) { return state.line_open ? state.line_round_trip_ms : -1; }
void serial_set_door32_hint(CallerLine&, int comm_type, long handle, const std::string& bbs_name) {
    state.door32_comm_type = comm_type;
    state.door32_handle = handle;
    state.door32_bbs = bbs_name;
}

// the shell, the sysop's messages, the call's end and the session
void run_shell(Machine&) {
    if (state.console) ++state.shells_run;
}
void sysop_error_message(std::string_view text, std::string_view reason) {
    state.sysop_messages.emplace_back(text);
    if (!reason.empty()) state.sysop_reasons.emplace_back(reason);
}
void sysop_notice(std::string_view text) { state.sysop_notices.emplace_back(text); }
bool end_requested(Machine&) {
    if (state.end_requested) call_ended_by_signal(state.record, state.end_signal);
    return state.end_requested;
}
int end_request_signal() { return state.end_requested ? state.end_signal : 0; }
void platform_take_signals() {}
void platform_release_signals() {}
bool sysop_text_utf8() { return state.sysop_utf8; }
void log_call_record(const CallRecord& record, int exit_code) {
    state.call_records.push_back(call_record_text(record, record.start, exit_code, state.sysop_utf8));
}
bool platform_set_option(std::string_view, std::string_view) { return true; }
std::string platform_log_setting() { return ""; }
PlatformSession::PlatformSession() : parts(std::make_unique<MachineParts>()) {}
PlatformSession::~PlatformSession() {}
Machine PlatformSession::machine() { return Machine{parts->line, parts->console, parts->clock, state.record}; }

void console_show(SysopConsole&, const VideoCells* cells, const HardwareCursor* cursor) {
    state.shown_cells = cells;
    state.shown_cursor = cursor;
}
