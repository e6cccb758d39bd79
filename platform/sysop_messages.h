// Messages for the sysop, kept from the caller.
#pragma once
#include <string>
#include <string_view>

struct LaunchOptions;  // platform/session.h
struct Machine;        // platform/machine.h

// Every message for the sysop is also a line of the door's log (grinbox.log
// unless GRINBOX_LOG says otherwise) and goes to syslog.
// A message for the sysop before the door's own screen exists (the drop-file
// error): on the console after clearing it and an empty line; headless, where
// it cannot reach the caller. The reason, when given, follows the text in
// the log and on stderr, not on the console.
void sysop_error_message(Machine& machine, std::string_view text, std::string_view reason = {});
// A notice for the sysop during the call (a save that failed): on the
// console without disturbing it; headless, where it cannot reach the caller.
void sysop_notice(Machine& machine, std::string_view text);
// The same from a sysop's tool, which runs no call: on the routes its
// options name.
void sysop_tool_notice(const LaunchOptions& options, std::string_view text);
// The door's working directory, where its files are, for the sysop's messages.
std::string door_directory();
// A file of the door's as the sysop's messages name it: from the root.
std::string door_file_path(std::string_view name);
// For a save that failed: when the door's user cannot write its directory,
// whose it is and what to do (" (...)"); empty otherwise.
std::string save_refused_hint();
