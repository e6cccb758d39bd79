// The sysop's log: the record of one call, and how a message or that record
// is written as one line. The routes a line takes (the log file, syslog,
// the console, stderr) belong to the backend (sysop_notice in sysop_messages.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

struct Machine;  // platform/machine.h

// What the call record line tells of one call. The layers fill it in as the
// call goes; its end writes it (log_call_record).
struct CallRecord {
    int64_t start = 0;  // seconds since the epoch
    long node = 0;      // from the drop file; 0 when it names none
    std::string caller;
    std::string line = "none";  // local, stdio, socket, tcp or the device's path
    bool telnet = false;
    std::string charset = "none";  // auto:utf8, auto:cp437-no-answer, set:cp437 ...
    std::string emulation = "none";
    long allowed = 0, left = 0;  // minutes
    long pages = 0;
    double jokes = 0, total = 0;  // total and pointer: what the counter file holds at the end
    long pointer = 0;
    std::string saved = "yes";  // the call's counts: yes in the file, late in a pending file, no lost
    std::string ended;          // the first way of ending named wins
};

// The ways a call ends that the door names itself; a signal that ends it is
// named by the signal (call_ended_by_signal).
enum class CallEnd : uint8_t {
    CLOSING_SCREEN,
    ESC_AT_TITLE,
    HELP,
    HANGUP,
    TIME_LIMIT,
    INACTIVITY,
    ALT_H,
    ALT_X,
    ALT_R,
    F1,
    STUCK_OUTPUT,
    REFUSED_EMULATION,
    DROP_FILE_ERROR,
    LINE_ERROR,
};
// Each ending's name in the record (ended=), the one list of them.
struct CallEndName {
    CallEnd end;
    std::string_view name;
};
inline constexpr CallEndName CALL_END_NAMES[] = {
    {CallEnd::CLOSING_SCREEN, "closing-screen"},
    {CallEnd::ESC_AT_TITLE, "esc-at-title"},
    {CallEnd::HELP, "help"},
    {CallEnd::HANGUP, "hangup"},
    {CallEnd::TIME_LIMIT, "time-limit"},
    {CallEnd::INACTIVITY, "inactivity"},
    {CallEnd::ALT_H, "alt-h"},
    {CallEnd::ALT_X, "alt-x"},
    {CallEnd::ALT_R, "alt-r"},
    {CallEnd::F1, "f1"},
    {CallEnd::STUCK_OUTPUT, "stuck-output"},
    {CallEnd::REFUSED_EMULATION, "refused-emulation"},
    {CallEnd::DROP_FILE_ERROR, "drop-file-error"},
    {CallEnd::LINE_ERROR, "line-error"},
};
constexpr bool call_end_names_in_order() {
    for (size_t i = 0; i < std::size(CALL_END_NAMES); ++i)
        if (CALL_END_NAMES[i].end != CallEnd(i)) return false;
    return true;
}
static_assert(call_end_names_in_order(), "CALL_END_NAMES: one row for each CallEnd, in its order");
constexpr std::string_view call_end_name(CallEnd end) { return CALL_END_NAMES[size_t(end)].name; }

// How the call ends. The first one named stands: a call that ends by a time
// limit and then loses its carrier while the notice is shown ended by the
// time limit. The record is the machine's (Machine::record), one for the call.
void call_ended_by(CallRecord& record, CallEnd end);
// By a signal: its own name, lower-cased (sigterm, sighup, sigrtmin+3 ...).
void call_ended_by_signal(CallRecord& record, int sig);
std::string signal_ending_name(int sig);

// Text for the sysop's terminal or log: control bytes, DEL and the C1
// controls written \xNN, so nothing in it can act on a terminal. In UTF-8
// text the C1 controls are U+0080-U+009F; for a terminal that is not UTF-8
// every byte 80h-9Fh is one.
std::string sysop_escape(std::string_view text, bool utf8);

// Local time in ISO 8601 with its offset: 2026-12-25T04:01:02+01:00.
std::string log_time_text(int64_t seconds);
// The same text for a given offset from UTC (in seconds), written to out
// without its terminating NUL; its length is returned. Arithmetic alone, so
// a signal handler may call it, as it may decimal_chars.
constexpr size_t LOG_TIME_CHARS = 40;  // out's room: the longest text
size_t log_time_chars(char* out, int64_t seconds, long offset);
// v in decimal, at least width digits (a '-' before them when negative).
constexpr size_t DECIMAL_CHARS = 24;
size_t decimal_chars(char* out, int64_t v, int width = 1);

// One log line, its newline included: time, node, pid, the message (escaped,
// cut to a bounded length).
std::string log_line(int64_t now, long node, long pid, std::string_view message, bool utf8);

// One field of a call record: its name and its value, as the record's line
// writes it (a value of blanks, quotes, = or \\ quoted) or as the reader gives
// it back (taken out of its quotes).
struct RecordField {
    std::string name, value;
};
// The record's fields in their order, which the line keeps: version first,
// ended and exit last.
std::vector<RecordField> call_record_fields(const CallRecord& record, int64_t now, int exit_code, bool utf8);
// The record's part of its line after node and pid: "call" and the fields
// joined, "call version=1.2 start=... exit=N".
std::string call_record_text(const CallRecord& record, int64_t now, int exit_code, bool utf8);

// The reader of the log's lines. The next name=value field of line, taken
// off it (assigned: it had its "="; a value in quotes holds \" and \\, given
// as " and \, and a control byte's \xNN, given as written); false at the
// line's end or at a quote that is not closed.
bool next_log_field(std::string_view& line, std::string& name, std::string& value, bool& assigned);
// A call record read back from its text, "call" and its fields (a log
// line's time, node and pid taken off first): false for a text that is no
// whole record as the writer makes it (a field without its value or given
// twice, a stray quote, more fields than a record has), such as one cut
// short with the next line glued on. The values are checked by their reader.
bool read_call_record(std::string_view text, std::vector<RecordField>& fields);

// For a save that failed: the hint for a door directory that refused its
// user (refused: the errno of that refusal), fitted to who the door runs as.
std::string save_refused_hint_for(int refused, unsigned door_user, unsigned owner);

// The backend's part. Whether the sysop's terminal (and log reader) takes
// UTF-8, by the locale settings.
bool sysop_text_utf8();
// The machine's record (Machine::record) as its line, on the routes of the
// sysop's messages (not the console's screen: a record is no notice).
void log_call_record(Machine& machine, int exit_code);
