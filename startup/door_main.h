// Program entry, the command line, and start-up in its fixed order.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct CallerRecord;
struct CommandLine;
struct Door;

// Sets the command tail, the drop-file argument and remote_mode, and the
// record's comm_port.
void parse_command_line(CommandLine& command, CallerRecord& caller, std::string_view dos_tail);
// The arguments joined by single blanks, as DOS hands the command tail.
std::string join_command_tail(const std::vector<std::string>& args);

void door_setup(Door& door);
// The whole call after the launch options: never returns (it ends with CallEnded).
[[noreturn]] void door_main(Door& door, const std::vector<std::string>& args);
