// --line=tcp:HOST:PORT: a BBS that listens on a port of its own for the door
// to connect (ENiGMA's "io: socket") gets the caller's line that way.
#pragma once
#include <string>
#include <string_view>

struct MachineParts;

// "HOST:PORT" (an IPv6 address in brackets) split; false for any other form.
bool parse_tcp_target(std::string_view target, std::string& host, std::string& port);

// A connected socket, or -1 with the reason in why. Waits at most timeout_ms
// in all, and not at all once the system asked the door to end.
int tcp_connect(MachineParts& m, std::string_view target, int timeout_ms, std::string& why);

// The socket for the line; when it cannot be had the sysop is told and the
// call ends (CallEnded, exit code 0), as a call with nobody on the line.
int tcp_line_open(MachineParts& m, std::string_view target);
