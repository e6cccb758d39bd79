// The title and closing screens.
#pragma once

void show_title_screen();
[[noreturn]] void show_closing_screen();
[[noreturn]] void leave_door();
