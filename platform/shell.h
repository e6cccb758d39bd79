// The sysop's command interpreter and "type FILE", on the console.
#pragma once
#include <string_view>

// The sysop's command interpreter, on the console; returns when it ends.
// Does nothing when there is no console.
void run_shell();

// "type FILE": the file copied to the sysop's console (the cells shown, at
// their hardware cursor), or the interpreter's message when it is missing.
void show_help_file(std::string_view dos_path);
