#include <algorithm>

#include "jokes/display.h"
#include "startup/caller.h"
#include "startup/door_main.h"

std::string command_tail;
std::string drop_file_argument;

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

void parse_command_line(std::string_view dos_tail) {
    std::string tail = trim_blanks(dos_tail);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    caller_record.comm_port = "0";
    size_t p = tail.find("/com:");
    if (p != std::string::npos) {
        std::string port = tail.substr(p + 5, 2);
        tail = tail.substr(0, p) + (p + 7 < tail.size() ? tail.substr(p + 7) : "");
        if (port.size() == 2 && port[0] == '0') port = port.substr(1);
        caller_record.comm_port = port;
    }
    drop_file_argument.clear();
    p = tail.find("/door:");
    if (p != std::string::npos) {
        drop_file_argument = trim_blanks(std::string_view(tail).substr(p + 6));
        tail = tail.substr(0, p);
    }
    command_tail = tail;
    remote_mode = drop_file_argument.empty() ? 0 : -1;
}
