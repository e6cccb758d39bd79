// The caller's line, driven like the serial-port component of a DOS door.
// The machine has one line; with port 0 nothing is opened and every other
// operation is harmless.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"

// Flow control on a serial device (a pty or a socket has none).
enum class LineHandshake { NONE = 0, XON_XOFF = 1, RTS_CTS = 2, BOTH = 3 };

// port 0: no line. A serial device is set to 8N1 with the handshake given;
// its speed stays as the BBS left it.
void serial_open(CallerLine& line, int port, LineHandshake handshake);
// Once the carrier is lost, what is sent is dropped and no wait for the line is made.
void serial_send(CallerLine& line, std::string_view text);
// What serial_send gathered goes out now rather than at the next wait: the
// caller's page is not held back by the slower work that follows it.
void serial_push_output(CallerLine& line);
// What the line has received and the door not yet taken, as one piece (read
// from the line first when none waits); empty when nothing waits. Valid
// until the line is next used.
std::string_view serial_input(CallerLine& line);
// The first n bytes of serial_input() taken.
void serial_consume(CallerLine& line, size_t n);
int serial_carrier_lost(CallerLine& line);  // 0 when no line is open
// When the carrier was found lost, on monotonic_ms; -1 while it is there (or no line is open).
int64_t serial_lost_at_ms(const CallerLine& line);
void serial_set_dtr(CallerLine& line, int on);
void serial_flush_input(CallerLine& line);
void serial_close(CallerLine& line);

// What a DOOR32.SYS said about the line (comm type of line 1, the handle of
// line 2, the BBS name of line 4), for choosing the line when no setting names one.
void serial_set_door32_hint(CallerLine& line, int comm_type, long handle, const std::string& bbs_name);

// True when the sysop named the caller's line (a launch setting): the call is
// then remote on that line, whatever the drop file says.
bool serial_line_named(const CallerLine& line);

// While output waits for a line that takes nothing (a caller who stops
// reading), the line calls handler(context) from its wait, so the door can
// act on the sysop's keys. What is sent from inside the handler is dropped,
// and a line closed from inside it does not wait for the output that was
// stuck. The handler may end the call by throwing: what is sent after that
// (the way back to the BBS) is dropped in the same way, and the close does
// not wait either. It returns the tick count by which it wants to run again
// (the status area's next change, the time limit), -1 for no such moment.
// nullptr: none.
void serial_set_stuck_handler(CallerLine& line, int32_t (*handler)(void* context), void* context);

// The caller's character set as the sysop set it (GRINBOX_CHARSET), as written.
std::string serial_charset_setting(const CallerLine& line);
// True when the far end of the line is a terminal that can answer a request
// (a socket or a terminal device), not a pipe or a file.
bool serial_is_interactive(const CallerLine& line);

// The link's round trip as the line itself measures it (a TCP socket the
// door reads, from the kernel's own estimate), in ms; -1 where it cannot.
int serial_round_trip_ms(const CallerLine& line);

// True when a BBS relays the line to its caller as it is (stdio): a BBS's
// telnet relay may then take a byte FFh for telnet's IAC and drop it with
// the byte after it.
bool serial_relayed_by_bbs(const CallerLine& line);

// The caller's seconds left, told at every time check: a line that cannot
// take output for that long is treated as lost, so a caller who stops
// reading cannot hold the node.
void serial_time_left(CallerLine& line, int32_t seconds);
