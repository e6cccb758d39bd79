// Opening grinbox.dat, and the screen for a joke file that is not there.
#include "io/door_io.h"
#include "io/print.h"
#include "jokes/display.h"
#include "jokes/reader.h"
#include "jokes/screens.h"
#include "platform/files.h"
#include "platform/sysop_messages.h"

// Opens the joke file for a reader; when it cannot be opened or holds no jokes, the sysop gets a
// notice and the caller goes to the closing screen.
static const std::string JOKE_FILE_NAME = std::string("grinbox") + "." + "dat";

void open_joke_file(DoorIo& io, JokeReader& r) {
    // Any file already open in r.file is closed first, so a repeated call reads again from the
    // first line.
    if (joke_file_open(r.file, JOKE_FILE_NAME)) return;
    sysop_notice(io.machine, "the joke file " + door_file_path(JOKE_FILE_NAME) + " cannot be read (" +
                                 r.file.file.error + "); the caller was told \"Can't find " + JOKE_FILE_NAME + "\"");
    report_missing_joke_file(io, r);
}

void report_empty_joke_file(DoorIo& io, JokeReader& r) {
    sysop_notice(io.machine, "the joke file " + door_file_path(JOKE_FILE_NAME) +
                                 " holds no jokes; the caller went to the closing screen");
    show_closing_screen(io, r);
}

// Sends no sysop notice itself; open_joke_file does that before calling.
void report_missing_joke_file(DoorIo& io, JokeReader& r) {
    door_set_color(io, 15, 0);
    clear_and_home(io);
    door_print(io, "Can't find " + JOKE_FILE_NAME + " in current subdir!");
    door_print_line(io, "");
    door_print(io, "Maybe you better get another copy from somewhere Nyuk Nyuk!");
    door_print_line(io, "");
    // Keeps the message up until a key comes; ESC counts like any other, since the result is
    // dropped.
    wait_any_key(io);
    show_closing_screen(io, r);
}
