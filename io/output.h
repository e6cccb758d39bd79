// The output path: every character shown goes to the caller first, then to
// the local screen, then the routine time check runs.
#pragma once
#include <string>
#include <string_view>

void door_print(std::string_view text);
void door_print_no_check(std::string_view text);
void door_print_line(std::string_view text);
void door_new_lines(int count);
void door_backspace(int count);
std::string door_color_codes(int foreground, int background);
void door_set_color(int foreground, int background);
void door_goto(int row, int column);
void door_clear_screen();
