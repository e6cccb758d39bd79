// "type FILE" onto the page shown on the console.
#include <string>

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/video.h"

void show_help_file(VideoCells& cells, HardwareCursor& cursor, std::string_view dos_path) {
    ReadFile f;
    // Any failed open gives the same message, with the name as passed in; f.error is not shown.
    if (!file_open_read(f, dos_path)) {
        std::string name(dos_path);
        video_tty_write(cells, cursor, "File not found - " + name + "\r\n");
        return;
    }
    // The bytes read carry no terminator, so each block goes out with its length n; a count of 0
    // ends the loop.
    char buf[4096];
    while (size_t n = file_read(f, buf, sizeof buf)) video_tty_write(cells, cursor, std::string_view(buf, n));
}
