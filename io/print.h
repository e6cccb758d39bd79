// The door's print operations: the text out (io/output.h), then the check
// point (io/check_point.h), which may end the call or run the F1 trap.
#pragma once
#include <string_view>

struct DoorIo;

void door_print(DoorIo& io, std::string_view text);
void door_print_line(DoorIo& io, std::string_view text);
void door_new_lines(DoorIo& io, int count);
void door_backspace(DoorIo& io, int count);
void door_set_color(DoorIo& io, int foreground, int background);
void door_goto(DoorIo& io, int row, int column);
void door_clear_screen(DoorIo& io);
