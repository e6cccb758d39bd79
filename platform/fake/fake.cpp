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

// The process has one clock, as on a real machine: monotonic_ms, which
// takes no object, reads the machine whose door is running, the one whose
// procedure was called last (a machine's wait sets it back when a test's
// step that ran another machine returns).
static State* running = nullptr;
static int64_t ms_at(int64_t ticks) { return int64_t(double(ticks) * 1000.0 / TICKS_PER_SECOND); }
static State& on(State& s) {
    running = &s;
    return s;
}

static void deliver(State& s, const Event& e) {
    switch (e.kind) {
    case Event::KEY:
        if (s.f1_trap && e.key.key.ascii == 0 && e.key.key.scan == SCAN_F1)
            s.f1_hit = true;
        else
            s.keys.push_back(e.key);
        break;
    case Event::LINE_BYTES: s.line_in += e.bytes; break;
    case Event::CARRIER_DROP:
        if (s.carrier) s.carrier_lost_at_ms = ms_at(s.ticks);
        s.carrier = false;
        break;
    case Event::CALL:
        e.call();
        on(s);
        break;
    }
}

static void deliver_due(State& s) {
    while (!s.timed.empty() && s.timed.front().at_tick <= s.ticks) {
        Event e = s.timed.front();
        s.timed.pop_front();
        deliver(s, e);
    }
}

static void advance_tick(State& s) {
    ++s.ticks;
    if (s.ticks > s.max_ticks) throw std::runtime_error("fake: the door waited without end");
    deliver_due(s);
}

static void advance_to(State& s, int64_t tick) {
    if (tick > s.max_ticks) throw std::runtime_error("fake: the door waited without end");
    s.ticks = tick;
    deliver_due(s);
}

static void schedule(State& s, Event e) {
    auto pos = std::upper_bound(s.timed.begin(), s.timed.end(), e.at_tick,
                                [](int64_t t, const Event& x) { return t < x.at_tick; });
    s.timed.insert(pos, e);
    deliver_due(s);
}

void reset(int32_t start_tick) {
    // the console shows what it showed: a door alive across the reset keeps its screen
    const VideoCells* cells = state.shown_cells;
    const HardwareCursor* cursor = state.shown_cursor;
    // Drops the hooks as well (terminal, on_wait, the stuck handler), so a test sets them after
    // reset, not before.
    state = State{};
    state.shown_cells = cells;
    state.shown_cursor = cursor;
    state.start_tick = start_tick;
    if (!temp_dir.empty()) std::filesystem::remove_all(temp_dir);
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/grinbox-test-XXXXXX";
    // mkdtemp fills in the X's inside tmpl and returns a pointer into it, hence the copy to
    // temp_dir.
    const char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("fake: no temporary directory");
    temp_dir = made;
    std::filesystem::current_path(temp_dir);
}

int64_t now() { return state.ticks; }

static Event key_event(uint8_t ascii, uint8_t scan, bool alt) {
    Event e;
    e.kind = Event::KEY;
    e.key = Key{BiosKey{ascii, scan}, alt};
    return e;
}
static Event bytes_event(const std::string& bytes) {
    Event e;
    e.kind = Event::LINE_BYTES;
    e.bytes = bytes;
    return e;
}
static Event call_event(std::function<void()> call) {
    Event e;
    e.kind = Event::CALL;
    e.call = std::move(call);
    return e;
}
static Event at(int64_t tick, Event e) {
    e.at_tick = tick;
    return e;
}

void key_at(State& s, int64_t tick, uint8_t ascii, uint8_t scan, bool alt) {
    schedule(s, at(tick, key_event(ascii, scan, alt)));
}
void line_at(State& s, int64_t tick, const std::string& bytes) { schedule(s, at(tick, bytes_event(bytes))); }
void carrier_drop_at(State& s, int64_t tick) {
    Event e;
    e.kind = Event::CARRIER_DROP;
    schedule(s, at(tick, e));
}
void call_at(State& s, int64_t tick, std::function<void()> call) { schedule(s, at(tick, call_event(std::move(call)))); }
void type_key(State& s, uint8_t ascii, uint8_t scan, bool alt) { s.on_idle.push_back(key_event(ascii, scan, alt)); }
void type_line(State& s, const std::string& bytes) { s.on_idle.push_back(bytes_event(bytes)); }
void type_carrier_drop(State& s) {
    Event e;
    e.kind = Event::CARRIER_DROP;
    s.on_idle.push_back(e);
}
void type_call(State& s, std::function<void()> call) { s.on_idle.push_back(call_event(std::move(call))); }

void key_at(int64_t tick, uint8_t ascii, uint8_t scan, bool alt) { key_at(state, tick, ascii, scan, alt); }
void line_at(int64_t tick, const std::string& bytes) { line_at(state, tick, bytes); }
void carrier_drop_at(int64_t tick) { carrier_drop_at(state, tick); }
void call_at(int64_t tick, std::function<void()> call) { call_at(state, tick, std::move(call)); }
void type_key(uint8_t ascii, uint8_t scan, bool alt) { type_key(state, ascii, scan, alt); }
void type_alt(uint8_t scan) { type_key(state, 0, scan, true); }
void type_line(const std::string& bytes) { type_line(state, bytes); }
void type_carrier_drop() { type_carrier_drop(state); }
void type_call(std::function<void()> call) { type_call(state, std::move(call)); }

std::string take_line_output(State& s) {
    std::string out;
    out.swap(s.line_out);
    return out;
}
std::string take_line_output() { return take_line_output(state); }

const std::string& directory() { return temp_dir; }

void write_file(const std::string& name, const std::string& content) {
    std::ofstream f(temp_dir + "/" + name, std::ios::binary);
    f << content;
}
// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& name) {
    std::ifstream f(temp_dir + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

static const VideoCells& shown(const State& s) {
    if (!s.shown_cells) throw std::runtime_error("fake: no screen shown");
    return *s.shown_cells;
}

std::string screen_row(const State& s, int row) {
    std::string text;
    for (int c = 1; c <= SCREEN_COLS; ++c) text += char(shown(s).char_at(row, c));
    return text;
}
std::string screen_row(int row) { return screen_row(state, row); }
uint8_t screen_attr(int row, int col) { return shown(state).attr_at(row, col); }
uint8_t screen_char(int row, int col) { return shown(state).char_at(row, col); }

}  // namespace fake

using fake::State;

// The machine's objects: each holds its own machine's script, which the
// session owns, so two sessions are two machines that never see each other.
struct CallerLine {
    State& script;
};
struct SysopConsole {
    State& script;
};
struct MachineClock {
    State& script;
};
struct MachineParts {
    State script;
    CallerLine line{script};
    SysopConsole console{script};
    MachineClock clock{script};
};

namespace fake {

State& script_of(Machine& machine) { return machine.clock.script; }

// Never destroyed: a door the harness keeps past the end of main lets go
// of its line and console as it goes, on this machine.
Machine& test_machine() {
    static PlatformSession* const session = new PlatformSession;
    static Machine machine = session->machine();
    return machine;
}

State& state = script_of(test_machine());

}  // namespace fake

using fake::script_of;
using fake::state;

// clock
static int32_t script_tick_count(const State& s) { return int32_t((s.start_tick + s.ticks) % BIOS_DAY_TICKS); }
int32_t tick_count(const MachineClock& clock) { return script_tick_count(fake::on(clock.script)); }
void wait_ticks(Machine& machine, int n) {
    State& s = fake::on(script_of(machine));
    ++s.waits;
    for (int i = 0; i < std::abs(n); ++i) fake::advance_tick(s);
}
double seconds_since_midnight(const MachineClock& clock) {
    return script_tick_count(fake::on(clock.script)) / TICKS_PER_SECOND;
}
int64_t monotonic_ms() { return fake::ms_at(fake::running ? fake::running->ticks : state.ticks); }
// a fixed day in 2026, midnight UTC, plus the script's time
int64_t calendar_now() { return 1798675200 + monotonic_ms() / 1000; }
int64_t calendar_local_midnight(int days_back) { return 1798675200 - int64_t(days_back) * 86400; }

// keyboard
bool key_waiting(SysopConsole& console) { return !fake::on(console.script).keys.empty(); }
BiosKey read_key(SysopConsole& console) {
    State& s = fake::on(console.script);
    if (s.keys.empty()) return {};
    BiosKey k = s.keys.front().key;
    s.keys.pop_front();
    ++s.input_taken;
    return k;
}
bool alt_key_held(SysopConsole& console) {
    const State& s = fake::on(console.script);
    return !s.keys.empty() && s.keys.front().alt;
}
bool take_alt_key(SysopConsole& console, uint8_t scan) {
    State& s = fake::on(console.script);
    for (auto k = s.keys.begin(); k != s.keys.end(); ++k) {
        if (!k->alt || k->key.scan != scan) continue;
        s.keys.erase(k);
        ++s.input_taken;
        return true;
    }
    return false;
}
void keyboard_trap_f1(SysopConsole& console, bool on) { fake::on(console.script).f1_trap = on; }
bool keyboard_f1_trapped(SysopConsole& console) {
    State& s = fake::on(console.script);
    bool hit = s.f1_hit;
    s.f1_hit = false;
    return hit;
}

// As on the real machine, input that waits cuts the wait short only while
// the door is taking it: a loop that leaves it waiting sleeps to its deadline.
static bool input_being_taken(State& s) {
    const bool progress = s.input_taken != s.input_taken_at_yield;
    s.input_taken_at_yield = s.input_taken;
    return progress && (!s.keys.empty() || (!s.line_in.empty() && s.line_open));
}

// One wait: input that is being taken ends it at once, a person's next step comes
// now, else the clock jumps to the deadline or the first scripted event,
// whichever is sooner (at least a tick: a deadline met already is looked at
// on the next one).
void yield_time_slice(Machine& machine, int32_t due_tick) {
    State& s = fake::on(script_of(machine));
    ++s.waits;
    if (s.on_wait) {
        s.on_wait();
        fake::on(s);
    }
    if (input_being_taken(s)) return;
    if (!s.on_idle.empty()) {
        fake::Event e = s.on_idle.front();
        s.on_idle.pop_front();
        fake::deliver(s, e);
        return;
    }
    int64_t until = s.ticks + std::max(ticks_between(script_tick_count(s), due_tick), 1);
    if (!s.timed.empty()) until = std::min(until, std::max(s.timed.front().at_tick, s.ticks + 1));
    fake::advance_to(s, until);
}
// The script clock moves in whole ticks: to the first one at or past due_ms.
// The person does not type meanwhile (a window is no wait for them), though
// what the script times comes when it is due.
void yield_until_ms(Machine& machine, int64_t due_ms) {
    State& s = fake::on(script_of(machine));
    ++s.waits;
    if (input_being_taken(s)) return;
    int64_t t = s.ticks + 1;
    while (fake::ms_at(t) < due_ms && t < s.ticks + 1000) ++t;
    if (!s.timed.empty()) t = std::min(t, std::max(s.timed.front().at_tick, s.ticks + 1));
    fake::advance_to(s, t);
}

// serial
void serial_open(CallerLine& line, int port, LineHandshake) {
    State& s = fake::on(line.script);
    s.port = port;
    s.line_open = port != 0;
}
void serial_send(CallerLine& line, std::string_view text) {
    State& s = fake::on(line.script);
    if (!s.line_open) return;
    if (!s.carrier) return;
    if (s.in_stuck_handler || s.line_abandoned) {
        s.line_dropped.append(text);
        return;
    }
    s.line_out.append(text);
    if (s.terminal) {
        s.terminal(text);
        fake::on(s);
    }
    while (s.ticks < s.line_stuck_until && s.carrier) {
        if (s.stuck_handler) {
            ++s.stuck_handler_calls;
            s.in_stuck_handler = true;
            try {
                s.stuck_handler(s.stuck_context);
            } catch (...) {
                s.in_stuck_handler = false;
                s.line_abandoned = s.line_open;
                throw;
            }
            s.in_stuck_handler = false;
        }
        fake::advance_tick(s);
    }
}
void serial_push_output(CallerLine& line) { ++fake::on(line.script).pushes; }
std::string_view serial_input(CallerLine& line) {
    const State& s = fake::on(line.script);
    if (!s.line_open) return {};
    return s.line_in;
}
void serial_consume(CallerLine& line, size_t n) {
    State& s = fake::on(line.script);
    n = std::min(n, s.line_in.size());
    s.line_in.erase(0, n);
    s.input_taken += n;
}
int serial_carrier_lost(CallerLine& line) {
    const State& s = fake::on(line.script);
    return s.line_open && !s.carrier ? 1 : 0;
}
int64_t serial_lost_at_ms(const CallerLine& line) {
    const State& s = fake::on(line.script);
    return s.line_open && !s.carrier ? s.carrier_lost_at_ms : -1;
}
void serial_set_dtr(CallerLine& line, int on) { fake::on(line.script).dtr_changes.push_back(on); }
void serial_flush_input(CallerLine& line) { fake::on(line.script).line_in.clear(); }
void serial_close(CallerLine& line) {
    State& s = fake::on(line.script);
    s.line_open = false;
    s.line_abandoned = false;
}
void serial_time_left(CallerLine& line, int32_t seconds) { fake::on(line.script).seconds_left = seconds; }
bool serial_line_named(const CallerLine& line) { return fake::on(line.script).line_named; }
void serial_set_stuck_handler(CallerLine& line, int32_t (*handler)(void*), void* context) {
    State& s = fake::on(line.script);
    s.stuck_handler = handler;
    s.stuck_context = context;
}
std::string serial_charset_setting(const CallerLine& line) { return fake::on(line.script).charset_setting; }
bool serial_is_interactive(const CallerLine& line) {
    const State& s = fake::on(line.script);
    return s.line_open && s.line_interactive;
}
bool serial_relayed_by_bbs(const CallerLine& line) {
    const State& s = fake::on(line.script);
    return s.line_open && s.line_relayed;
}
int serial_round_trip_ms(const CallerLine& line) {
    const State& s = fake::on(line.script);
    return s.line_open ? s.line_round_trip_ms : -1;
}
void serial_set_door32_hint(CallerLine& line, int comm_type, long handle, const std::string& bbs_name) {
    State& s = fake::on(line.script);
    s.door32_comm_type = comm_type;
    s.door32_handle = handle;
    s.door32_bbs = bbs_name;
}

// the shell, the sysop's messages, the call's end and the session
void run_shell(Machine& machine) {
    State& s = fake::on(script_of(machine));
    if (s.console) ++s.shells_run;
}
void sysop_error_message(Machine& machine, std::string_view text, std::string_view reason) {
    State& s = fake::on(script_of(machine));
    s.sysop_messages.emplace_back(text);
    if (!reason.empty()) s.sysop_reasons.emplace_back(reason);
}
void sysop_notice(Machine& machine, std::string_view text) {
    fake::on(script_of(machine)).sysop_notices.emplace_back(text);
}
// a tool runs no call: the test's machine hears it
void sysop_tool_notice(const LaunchOptions&, std::string_view text) { state.sysop_notices.emplace_back(text); }
bool end_requested(Machine& machine) {
    State& s = fake::on(script_of(machine));
    if (s.end_requested) call_ended_by_signal(s.record, s.end_signal);
    return s.end_requested;
}
// the process's signal and the sysop's locale, as the test's machine says
int end_request_signal() { return state.end_requested ? state.end_signal : 0; }
void platform_take_signals() {}
void platform_release_signals() {}
bool sysop_text_utf8() { return state.sysop_utf8; }
void log_call_record(Machine& machine, int exit_code) {
    State& s = fake::on(script_of(machine));
    const CallRecord& record = machine.record;
    s.call_records.push_back(call_record_text(record, record.start, exit_code, s.sysop_utf8));
}
bool platform_set_option(LaunchOptions&, std::string_view, std::string_view) { return true; }
std::string platform_log_setting(const LaunchOptions&) { return ""; }
PlatformSession::PlatformSession(const LaunchOptions&) : parts(std::make_unique<MachineParts>()) {}
PlatformSession::~PlatformSession() {
    if (fake::running == &parts->script) fake::running = nullptr;
}
Machine PlatformSession::machine() { return Machine{parts->line, parts->console, parts->clock, parts->script.record}; }

void console_show(SysopConsole& console, const VideoCells* cells, const HardwareCursor* cursor) {
    State& s = fake::on(console.script);
    s.shown_cells = cells;
    s.shown_cursor = cursor;
}
