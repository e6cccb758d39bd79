// The title and closing screens.
#pragma once
#include <string>

// Start-up sets them before the title screen: the version it shows, and the
// Enter key's picture in the exit prompt.
extern std::string door_version;
extern std::string enter_glyph;

void show_title_screen();
[[noreturn]] void show_closing_screen();
[[noreturn]] void leave_door();
