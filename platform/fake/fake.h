// The scripted backend for tests: keys, line bytes, carrier and clock ticks
// are played from a script; the line's output and DTR changes are recorded.
// A whole call runs in-process: the test catches its CallEnded and then
// inspects the line, the cells and the files. Files are real files in a
// temporary directory. Each session is a machine with a script of its own;
// the tests' doors run on one of them, the test's machine, whose script is
// fake::state.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/sysop_log.h"
#include "platform/video.h"

namespace fake {

struct Key {
    BiosKey key;
    bool alt = false;
};

// An event that happens when the clock reaches at_tick (or, with at_tick -1,
// the next time the door waits with nothing else to do: a person typing
// after the screen was drawn).
struct Event {
    int64_t at_tick = -1;
    enum Kind { KEY, LINE_BYTES, CARRIER_DROP, CALL } kind = KEY;
    Key key;
    std::string bytes;
    std::function<void()> call;  // CALL: the test's own step (a look at the files, another node's save)
};

struct State {
    // the clock: absolute ticks since the script began, shown modulo the BIOS day
    int64_t ticks = 0;
    int32_t start_tick = 0;     // tick_count() at script start
    std::deque<Event> timed;    // sorted by at_tick
    std::deque<Event> on_idle;  // delivered one per idle wait
    std::deque<Key> keys;       // the BIOS keyboard buffer
    std::string line_in;        // received, not yet read
    std::string line_out;       // everything sent to the caller
    bool carrier = true;
    int64_t carrier_lost_at_ms = -1;  // on monotonic_ms, when the carrier went
    bool line_open = false;
    int port = 0;
    std::vector<int> dtr_changes;  // each serial_set_dtr value, in order
    bool f1_trap = false;
    bool f1_hit = false;
    int shells_run = 0;
    bool console = true;
    std::vector<std::string> sysop_messages;
    std::vector<std::string> sysop_reasons;  // what followed them in the log
    std::vector<std::string> sysop_notices;  // during the call
    std::vector<std::string> call_records;   // each call record's text, from "call version="
    CallRecord record;                       // the machine's record of the call going on
    bool sysop_utf8 = true;                  // the sysop's locale
    int waits = 0;                           // blocking waits taken (yield or tick)
    // keys and line bytes the door has taken, and that count at the last
    // yield: input left waiting cuts a yield short only while it is taken
    uint64_t input_taken = 0;
    uint64_t input_taken_at_yield = ~uint64_t(0);
    int64_t max_ticks = 50'000'000;  // a runaway wait fails the test
    int door32_comm_type = -1;
    long door32_handle = -1;
    std::string door32_bbs;
    bool end_requested = false;  // SIGTERM
    int end_signal = 15;         // the signal that asked, while end_requested
    int32_t seconds_left = 0;    // as last told to the line
    bool line_named = false;     // the sysop named the line (--line=, GRINBOX_LINE)
    // A caller who stops reading: until this tick every send waits for the
    // line, running the door's stuck handler once a tick; what is sent from
    // inside the handler, or after an exception left it, is dropped (kept
    // in line_dropped).
    int64_t line_stuck_until = -1;
    int32_t (*stuck_handler)(void* context) = nullptr;
    void* stuck_context = nullptr;
    bool in_stuck_handler = false;
    bool line_abandoned = false;  // an exception left the stuck handler
    int stuck_handler_calls = 0;
    std::string line_dropped;
    int pushes = 0;                 // serial_push_output calls
    std::string charset_setting;    // GRINBOX_CHARSET
    bool line_interactive = false;  // a scripted line answers no requests unless a test says so
    bool line_relayed = false;      // a stdio line, relayed by the BBS
    int line_round_trip_ms = -1;    // the socket's own measure of the link; -1 none
    // A terminal model: sees every byte sent to the caller and may answer
    // (append to line_in), as a real terminal answers a cursor request.
    std::function<void(std::string_view sent)> terminal;
    // Called as each idle wait begins, the door's screen then drawn: a
    // checker's look between the door's steps.
    std::function<void()> on_wait;
    // what the console shows: the door's page and cursor
    const VideoCells* shown_cells = nullptr;
    const HardwareCursor* shown_cursor = nullptr;
};

// The script a machine runs on: its session's own.
State& script_of(Machine& machine);
// The test's machine: one session for the process, made at its start. The
// procedures below that take no script act on its script, fake::state.
Machine& test_machine();
extern State& state;

// Empties everything; the clock starts at start_tick; a fresh temporary
// directory (under $TMPDIR, else /tmp) becomes the current directory.
void reset(int32_t start_tick = 100000);
// Absolute tick of the script clock
int64_t now();

// Each also for another machine's script, given first.
void key_at(int64_t tick, uint8_t ascii, uint8_t scan = 0, bool alt = false);
void line_at(int64_t tick, const std::string& bytes);
void carrier_drop_at(int64_t tick);
// The test's own step when the clock reaches tick (before the door's look at that tick).
void call_at(int64_t tick, std::function<void()> call);
// Typed by the person when the door next waits idle, one event per wait.
void type_key(uint8_t ascii, uint8_t scan = 0, bool alt = false);
void type_alt(uint8_t scan);
void type_line(const std::string& bytes);
void type_carrier_drop();
void type_call(std::function<void()> call);
void key_at(State& script, int64_t tick, uint8_t ascii, uint8_t scan = 0, bool alt = false);
void line_at(State& script, int64_t tick, const std::string& bytes);
void carrier_drop_at(State& script, int64_t tick);
void call_at(State& script, int64_t tick, std::function<void()> call);
void type_key(State& script, uint8_t ascii, uint8_t scan = 0, bool alt = false);
void type_line(State& script, const std::string& bytes);
void type_carrier_drop(State& script);
void type_call(State& script, std::function<void()> call);

// Takes and empties what was sent to the caller.
std::string take_line_output();
std::string take_line_output(State& script);

// The temporary directory of this test (the current directory).
const std::string& directory();
void write_file(const std::string& name, const std::string& content);
std::string read_file(const std::string& name);

// Of the screen attached: text of row r (1-based) as 80 characters, and a cell.
std::string screen_row(int row);
std::string screen_row(const State& script, int row);
uint8_t screen_attr(int row, int col);
uint8_t screen_char(int row, int col);

}  // namespace fake
