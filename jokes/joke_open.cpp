// Opening grinbox.dat, and the screen for a joke file that is not there.
#include "io/print.h"
#include "jokes/display.h"
#include "jokes/joke_file.h"
#include "jokes/screens.h"

static const std::string JOKE_FILE_NAME = std::string("grinbox") + "." + "dat";

void open_joke_file() {
    hide_mouse_cursor();
    if (!joke_file_open(JOKE_FILE_NAME)) report_missing_joke_file();
}

void report_missing_joke_file() {
    hide_mouse_cursor();
    door_set_color(15, 0);
    clear_and_home();
    door_print("Can't find " + JOKE_FILE_NAME + " in current subdir!");
    door_print_line("");
    door_print("Maybe you better get another copy from somewhere Nyuk Nyuk!");
    door_print_line("");
    wait_any_key();
    show_closing_screen();
}
