// Program entry, the command line, start-up and the one orderly way out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern std::string command_tail;
extern std::string drop_file_argument;  // what followed /door:, trimmed

// Sets command_tail, drop_file_argument, caller_record.comm_port and remote_mode.
void parse_command_line(std::string_view dos_tail);
// The arguments joined by single blanks, as DOS hands the command tail.
std::string join_command_tail(const std::vector<std::string>& args);

void door_setup();
// The kit's exit step bound to the joke reader's (the counts saved).
void door_bind_reader();
// The whole call after the launch options: never returns (it ends with CallEnded).
[[noreturn]] void door_main(const std::vector<std::string>& args);
