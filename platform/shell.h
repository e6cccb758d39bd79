// The sysop's command interpreter and "type FILE", on the console.
#pragma once
#include <string_view>

#include "platform/machine.h"
#include "platform/video.h"

// The sysop's command interpreter, on the console; returns when it ends.
// Does nothing when there is no console.
void run_shell(Machine& machine);

// "type FILE": the file copied to the sysop's screen (the cells, at their
// hardware cursor), or the interpreter's message when it is missing.
void show_help_file(VideoCells& cells, HardwareCursor& cursor, std::string_view dos_path);
