/*
 * Joins the arguments into one tail and cuts the port and the drop file's path out of it. Switches
 * are found in a lowered copy, and the /com: part is cut from both copies, so an offset found in
 * one fits the other.
 */
#include <algorithm>

#include "startup/door.h"
#include "startup/door_main.h"

static std::string trim_blanks(std::string_view s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

std::string join_command_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (size_t i = 0; i < args.size(); ++i) tail += (i ? " " : "") + args[i];
    return tail;
}

void parse_command_line(CommandLine& command, CallerRecord& caller, std::string_view dos_tail) {
    // the switches are found in lower case; the drop file's path keeps the
    // case it was given in, which names another file on Linux
    std::string given = trim_blanks(dos_tail), tail = given;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    caller.comm_port = "0";
    size_t p = tail.find("/com:");
    if (p != std::string::npos) {
        // At most two characters are the port, a leading zero dropped: /com:02 gives "2". Cut out
        // here, the switch may also follow /door: without ending up in the path.
        std::string port = tail.substr(p + 5, 2);
        tail = tail.substr(0, p) + (p + 7 < tail.size() ? tail.substr(p + 7) : "");
        given = given.substr(0, p) + (p + 7 < given.size() ? given.substr(p + 7) : "");
        if (port.size() == 2 && port[0] == '0') port = port.substr(1);
        caller.comm_port = port;
    }
    command.drop_file_argument.clear();
    p = tail.find("/door:");
    if (p != std::string::npos) {
        // The path runs to the end of the line, inner blanks included, so /? or /h counts only
        // before /door:.
        command.drop_file_argument = trim_blanks(std::string_view(given).substr(p + 6));
        tail = tail.substr(0, p);
    }
    command.command_tail = tail;
    // door_setup clears this again when the port turns out to be "0".
    command.remote_mode = !command.drop_file_argument.empty();
}
