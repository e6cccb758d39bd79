// The door's state for one call: the kit's part (io), the joke reader's,
// and start-up's own (the caller record, the command line's results). main
// makes one; a test makes a fresh one for each call it runs.
#pragma once
#include <string>

#include "io/door_io.h"
#include "jokes/reader.h"
#include "startup/caller.h"

// What the command line says.
struct CommandLine {
    std::string command_tail;        // lower case, the /com: and /door: parts cut out
    std::string drop_file_argument;  // what followed /door:, trimmed
    bool remote_mode = false;        // /door: named a drop file and the port is not "0"
};

struct Door {
    DoorIo io;
    JokeReader reader;
    CallerRecord caller;
    CommandLine command;

    explicit Door(Machine machine);
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;
};

// Where the kit's CallEnding is caught: every ending saves the reader's
// counts first (when a page was drawn since the last save), before anything
// of the way back is sent or the line closes; then the kit finishes the
// ending (CallEnded).
[[noreturn]] void door_finish_call(Door& door);
