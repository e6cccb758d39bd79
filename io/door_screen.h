// The door's one PC screen: the local screen emulator that mirrors what the
// caller sees, with the status area below its window, and the hardware cursor.
#pragma once
#include <string_view>

#include "platform/video.h"
#include "screen/screen.h"

extern LocalScreen door_screen;
extern HardwareCursor door_cursor;

// Makes door_screen's cells and door_cursor the screen the platform shows.
void door_attach_screen();
// Interpret the text on the local screen only, then place the hardware cursor.
void door_print_local(std::string_view text);
