// The output path's own step: the door's text to the caller's line, in the
// caller's character set, and to the local screen that mirrors it; and the
// codes of the caller's emulation for a colour. Nothing here checks the time
// or ends a call: the door's print operations (io/print.h) add the check point.
#pragma once
#include <string>
#include <string_view>

struct DoorIo;

// To the caller only, through the caller's character set.
void door_send_raw(DoorIo& io, std::string_view text);
// To the local screen only, then the hardware cursor to the emulator's.
void door_print_local(DoorIo& io, std::string_view text);
// To the caller, then to the local screen.
void door_print_no_check(DoorIo& io, std::string_view text);
void door_beep(DoorIo& io);
// What sets these colours at the caller, from the colours in force (the
// local screen's attribute); empty when they are in force or for ASCII.
std::string door_color_codes(const DoorIo& io, int foreground, int background);
