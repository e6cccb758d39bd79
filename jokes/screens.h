// The title and closing screens, and the screen for a joke file that is not
// there; each closing screen ends the call.
#pragma once

struct DoorIo;
struct JokeReader;

// Leads to the reader, or on ESC to the closing screen: either ends the call.
[[noreturn]] void show_title_screen(DoorIo& io, JokeReader& r);
[[noreturn]] void show_closing_screen(DoorIo& io, JokeReader& r);
[[noreturn]] void leave_door(DoorIo& io, JokeReader& r);
// grinbox.dat opened for reading from its first line, or the missing-file
// screen, which leads to the closing screen.
void open_joke_file(DoorIo& io, JokeReader& r);
[[noreturn]] void report_missing_joke_file(DoorIo& io, JokeReader& r);
// A joke file with no jokes: the sysop is told, the caller gets the closing screen.
[[noreturn]] void report_empty_joke_file(DoorIo& io, JokeReader& r);
