// The door's PC screen and the text it mirrors there.
#include "io/door_screen.h"

LocalScreen door_screen;
HardwareCursor door_cursor;

void door_attach_screen() { video_attach(door_screen.cells, door_cursor); }

void door_print_local(std::string_view text) {
    set_screen_segment(door_screen.video_segment);
    screen_feed(door_screen, text);
    video_set_cursor(door_cursor, door_screen.cursor_row - 1, door_screen.cursor_col - 1);
}
