// The title screen, the closing screen with the counts, and the way out.
#include "jokes/screens.h"

#include <string>

#include "io/door_io.h"
#include "io/door_exit.h"
#include "io/print.h"
#include "jokes/display.h"
#include "jokes/reader.h"
#include "platform/sysop_log.h"

constexpr float GLUTTON_THRESHOLD = 10000;
// the title's laughs, under its two lines
constexpr int TITLE_LAUGHS = 40, TITLE_LAUGH_FIRST_ROW = 5, TITLE_LAUGH_LAST_ROW = 17;
static_assert(TITLE_LAUGH_FIRST_ROW > 2 && TITLE_LAUGH_LAST_ROW <= LAUGH_LAST_ROW &&
              laughs_always_fit(TITLE_LAUGHS, TITLE_LAUGH_LAST_ROW - TITLE_LAUGH_FIRST_ROW + 1));

void show_title_screen(DoorIo& io, JokeReader& r) {
    door_clear_screen(io);
    door_set_color(io, 15, 1);
    door_goto(io, 1, 1);
    std::string title = "Dr. Jestram's Quillmark Database Door";
    title.resize(80, ' ');
    door_print_line(io, title);
    door_goto(io, 2, 1);
    door_set_color(io, 15, 1);
    door_print(io, "Door Version: " + r.door_version);
    scatter_laughs(io, r, TITLE_LAUGHS, TITLE_LAUGH_FIRST_ROW, TITLE_LAUGH_LAST_ROW);
    print_centred(io, PROMPT_ROW, 14, 1, "Press [Enter] to continue.");
    // what came before the title was meant for the BBS (the Enter of the
    // caller's menu choice, which a BBS may relay): the caller answers what
    // the door shows
    flush_keys(io);
    if (get_enter_or_esc(io) == ESC_KEY) {
        call_ended_by(io.machine.record, CallEnd::ESC_AT_TITLE);
        show_closing_screen(io, r);
    }
    open_joke_file(io, r);
    begin_reading(io, r);
}

void show_closing_screen(DoorIo& io, JokeReader& r) {
    call_ended_by(io.machine.record, CallEnd::CLOSING_SCREEN);  // unless F1, the help or the title's ESC led here
    // before the counts are drawn, so that they are what the file holds; the
    // caller may well hang up rather than press the key
    save_counters_if_due(io.machine, r.counters);
    door_set_color(io, 15, 0);
    clear_and_home(io);
    door_set_color(io, 15, 1);
    const float read = r.counters.jokes_read;
    if (read >= 1) {
        if (read >= GLUTTON_THRESHOLD)
            print_centred(io, 1, 10, 1, "You are a real glutton for self-improvement Nyuk Nyuk!");
        print_centred(io, 2, 11, 1,
                      "You read" + single_text(read) + " joke" + (read == 1 ? "" : "s") + " this session.");
        print_centred(io, 3, 14, 1,
                      "Total number read by all users at this installation:" + single_text(r.counters.jokes_total));
    }
    print_centred(io, 4, 15, 1, "Dr. Jestram welcomes you back anytime!");
    print_centred(io, PROMPT_ROW, 15, 1, "Hit Enter key " + r.enter_glyph + " to exit.");
    pause_seconds(io, 0.5);
    wait_any_key(io);
    leave_door(io, r);
}

void leave_door(DoorIo& io, JokeReader& r) {
    door_set_color(io, 7, 0);
    clear_and_home(io);
    close_joke_file(r.file);
    door_exit(io);
}
