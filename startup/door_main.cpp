// Start-up in its fixed order, and the help and refusal paths.
#include "startup/door_main.h"

#include "io/charset.h"
#include "io/check_point.h"
#include "io/commands.h"
#include "io/door_exit.h"
#include "io/door_open.h"
#include "io/door_screen.h"
#include "io/kit.h"
#include "io/print.h"
#include "io/text.h"
#include "jokes/counters.h"
#include "jokes/display.h"
#include "jokes/screens.h"
#include "platform/dos.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "startup/caller.h"
#include "startup/door_tables.h"

static void closing_screen_on_f1(void*) { show_closing_screen(); }

// Every ending saves the counts first, when a page was drawn since the last save.
static void save_counts_on_exit(void*) { save_counters_if_due(); }

void door_bind_reader() { kit_hooks.before_exit = save_counts_on_exit; }

[[noreturn]] static void refuse_caller() {
    door_clear_screen();
    door_print_line("Sorry, you need ANSI or AVATAR capabilities to run this door.");
    while (door_get_key() != "\r") {
    }
    door_exit();
}

// A line the sysop named is the caller's whatever the drop file says: a drop
// file that says local (COM0, a local flag) or no drop file at all (a BBS
// variable that did not expand) is then a remote call on port 1, so the
// caller's terminal is never taken for the sysop's.
static void take_the_named_line() {
    if (!serial_line_named()) return;
    if (text_to_long(caller_record.comm_port) == 0) caller_record.comm_port = "1";
    remote_mode = -1;
}

void door_setup() {
    take_the_named_line();
    fill_door_tables(door_kit, caller_record);
    if (caller_record.comm_port == "0") remote_mode = 0;
    if (caller_record.drop_file_kind == DROP_DOOR32_SYS) {
        std::string_view handle = caller_record.door32_handle;
        bool numeric = !handle.empty() && handle.find_first_not_of(" 0123456789-") == std::string_view::npos;
        serial_set_door32_hint(int(text_to_long(caller_record.door32_comm_type)),
                               numeric ? long(text_to_long(handle)) : -1L, caller_record.door32_bbs);
    }
    door_open(2);
    set_carrier_watch(1);
    video_show_cursor(door_cursor, true);
    if (get_emulation() == 0) refuse_caller();
    door_choose_charset();
    door_bind_f1(closing_screen_on_f1);
    door_version = "1.2";
    enter_glyph = "\x11\xC4\xD9";
    door_arm_f1(true);
    read_counters.jokes_read = 0;
    load_counters();
}

void door_main(const std::vector<std::string>& args) {
    door_bind_reader();
    parse_command_line(join_command_tail(args));
    read_drop_file(drop_file_argument);
    door_setup();
    if (command_tail.find("/?") != std::string::npos || command_tail.find("/h") != std::string::npos) {
        clear_and_home();
        show_help_file("grinbox.hlp");
        wait_any_key();
        show_closing_screen();
    }
    show_title_screen();
    // the title screen leads to the reader, which always ends in door_exit
    door_exit();
}
