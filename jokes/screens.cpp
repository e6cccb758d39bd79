// The title screen, the closing screen with the counts, and the way out.
#include "jokes/screens.h"

#include <string>

#include "io/door_exit.h"
#include "io/print.h"
#include "jokes/counters.h"
#include "jokes/display.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"

constexpr float GLUTTON_THRESHOLD = 10000;

std::string door_version;
std::string enter_glyph;

void show_title_screen() {
    door_clear_screen();
    door_set_color(15, 1);
    door_goto(1, 1);
    std::string title = "Dr. Jestram's Quillmark Database Door";
    title.resize(80, ' ');
    door_print_line(title);
    door_goto(2, 1);
    door_set_color(15, 1);
    door_print("Door Version: " + door_version);
    scatter_laughs(40, 5, 17);
    print_centred(23, 14, 1, "Press [Enter] to continue.");
    if (get_enter_or_esc() == 27) show_closing_screen();
    open_joke_file();
    begin_reading();
}

void show_closing_screen() {
    hide_mouse_cursor();
    // before the counts are drawn, so that they are what the file holds; the
    // caller may well hang up rather than press the key
    save_counters_if_due();
    door_set_color(15, 0);
    clear_and_home();
    door_set_color(15, 1);
    const float read = read_counters.jokes_read;
    if (read >= 1) {
        if (read >= GLUTTON_THRESHOLD)
            print_centred(1, 10, 1, "You are a real glutton for self-improvement Nyuk Nyuk!");
        print_centred(2, 11, 1,
                      "You read" + single_text(read) + " joke" + (read == 1 ? "" : "s") + " this session.");
        print_centred(3, 14, 1,
                      "Total number read by all users at this installation:" + single_text(read_counters.jokes_total));
    }
    print_centred(4, 15, 1, "Dr. Jestram welcomes you back anytime!");
    print_centred(23, 15, 1, "Hit Enter key " + enter_glyph + " to exit.");
    pause_seconds(0.5);
    wait_any_key();
    hide_mouse_cursor();
    leave_door();
}

void leave_door() {
    hide_mouse_cursor();
    door_set_color(7, 0);
    clear_and_home();
    close_joke_file();
    door_exit();
}
