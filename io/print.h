// The door's print operations: the text out (io/output.h), then the check
// point (io/check_point.h), which may end the call or run the F1 trap.
#pragma once
#include <string_view>

void door_print(std::string_view text);
void door_print_line(std::string_view text);
void door_new_lines(int count);
void door_backspace(int count);
void door_set_color(int foreground, int background);
void door_goto(int row, int column);
void door_clear_screen();
