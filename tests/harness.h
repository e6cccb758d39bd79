// Test harness: a fresh door and a fresh fake machine for each call a test runs.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "io/door_key.h"
#include "platform/fake/fake.h"
#include "startup/door.h"

// A fresh fake machine (clock at start_tick, a new temporary current
// directory) and a fresh door for it, whose screen the machine shows. The
// door lives until the next reset, which makes the next one in its place.
Door& reset_door(int32_t start_tick = 100000);

// Runs f until the call ends (CallEnded); an ending reached inside f is
// finished on the door given, as door_main finishes it, and the call's
// record goes to its machine. Returns the exit code, or -1 when f returned
// without ending it.
int run_call(Door& door, const std::function<void()>& f);
// The same on the door of the last reset.
int run_door(const std::function<void()>& f);

// A whole call: door_main with the command line args, until the call ends;
// the exit code, as run_call.
int visit(Door& door, const std::vector<std::string>& args = {"/door:DOOR.SYS"});

// Jokes first to last, each "=Joke N" and lines 2 to lines "line I of joke N".
std::string numbered_jokes(int first, int last, int lines);
// One joke of n lines: "=name 1", "name 2", ...
std::string joke(const std::string& name, int n);

// Runs f in a child process that file permissions bind: as the user nobody
// when the tests run as root (root ignores them). The test opens its
// directory to that user first. Returns what f returned, or "(child failed)".
std::string as_unprivileged(const std::function<std::string()>& f);
// The current directory's entries, sorted.
std::vector<std::string> directory_entries();

// A key as a failing check shows it: its byte, or the scan code of an extended key.
inline void PrintTo(const DoorKey& key, std::ostream* os) {
    if (key.extended())
        *os << "scan " << int(key.scan);
    else
        *os << "byte " << int(key.ascii);
}

// Whether text holds what.
inline bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A call record's values for the names given, read back by the log's own
// reader: "pages jokes ended" gives "1 7 hangup". A field the record lacks
// shows as "?", a text that is no whole record as "(no record)".
std::string record_values(const std::string& record, const std::string& names);

// A DOOR.SYS for Jane Doe on COM1 at 2400 baud: the minutes of line 19 and
// the graphics of line 20 ("GR" ANSI, "NG" plain text).
std::string door_sys(const std::string& minutes, const std::string& graphics);
