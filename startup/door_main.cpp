// Start-up in its fixed order, and the help and refusal paths.
#include "startup/door_main.h"

#include "io/charset.h"
#include "io/check_point.h"
#include "io/commands.h"
#include "io/door_exit.h"
#include "io/door_open.h"
#include "io/print.h"
#include "io/text.h"
#include "jokes/display.h"
#include "jokes/screens.h"
#include "platform/serial.h"
#include "platform/shell.h"
#include "platform/sysop_log.h"
#include "platform/video.h"
#include "startup/door.h"
#include "startup/door_tables.h"

[[noreturn]] static void refuse_caller(DoorIo& io) {
    call_ended_by(io.machine.record, CallEnd::REFUSED_EMULATION);
    door_clear_screen(io);
    door_print_line(io, "Sorry, you need ANSI or AVATAR capabilities to run this door.");
    while (door_get_key(io) != ENTER_KEY) {}
    door_exit(io);
}

// A line the sysop named is the caller's whatever the drop file says: a drop
// file that says local (COM0, a local flag) or no drop file at all (a BBS
// variable that did not expand) is then a remote call on port 1, so the
// caller's terminal is never taken for the sysop's.
static void take_the_named_line(Door& door) {
    if (!serial_line_named(door.io.machine.line)) return;
    if (text_to_long(door.caller.comm_port) == 0) door.caller.comm_port = "1";
    door.command.remote_mode = true;
}

void door_setup(Door& door) {
    CallerRecord& caller = door.caller;
    DoorIo& io = door.io;
    take_the_named_line(door);
    fill_door_tables(io.kit, caller);
    io.machine.record.caller = io.kit.caller.name;
    io.machine.record.allowed = io.machine.record.left = io.kit.caller.minutes;
    const int emulation = get_emulation(io.kit);
    io.machine.record.emulation = emulation == 0 ? "ascii" : emulation == 1 ? "ansi" : "avatar";
    if (caller.comm_port == "0") door.command.remote_mode = false;
    if (caller.drop_file_kind == DROP_DOOR32_SYS) {
        std::string_view handle = caller.door32_handle;
        bool numeric = !handle.empty() && handle.find_first_not_of(" 0123456789-") == std::string_view::npos;
        serial_set_door32_hint(io.machine.line, int(text_to_long(caller.door32_comm_type)),
                               numeric ? long(text_to_long(handle)) : -1L, caller.door32_bbs);
    }
    door_open(io);
    if (io.link.local_mode) io.machine.record.line = "local";
    set_carrier_watch(io.kit, true);
    video_show_cursor(io.cursor, true);
    if (get_emulation(io.kit) == 0) refuse_caller(io);
    door_choose_charset(io);
    JokeReader& reader = door.reader;
    reader.door_version = GRINBOX_VERSION;
    reader.enter_glyph = "\x11\xC4\xD9";
    reader.remote_mode = door.command.remote_mode;
    door_arm_f1(io, true);
    reader.counters.jokes_read = 0;
    load_counters(door.io.machine, reader.counters);
}

// The call from its start-up to the reader's end, where every way ends in
// door_exit (CallEnding), F1 aside.
[[noreturn]] static void run_call(Door& door, const std::vector<std::string>& args) {
    parse_command_line(door.command, door.caller, join_command_tail(args));
    read_drop_file(door.caller, door.command.drop_file_argument, door.io.machine);
    door_setup(door);
    const std::string& tail = door.command.command_tail;
    if (tail.find("/?") != std::string::npos || tail.find("/h") != std::string::npos) {
        call_ended_by(door.io.machine.record, CallEnd::HELP);
        clear_and_home(door.io);
        show_help_file(door.io.screen.cells, door.io.cursor, "grinbox.hlp");
        wait_any_key(door.io);
        show_closing_screen(door.io, door.reader);
    }
    show_title_screen(door.io, door.reader);
}

void door_main(Door& door, const std::vector<std::string>& args) {
    try {
        try {
            run_call(door, args);
        } catch (const F1Pressed&) {
            // whatever step F1 interrupted, the call goes on to its closing screen
            call_ended_by(door.io.machine.record, CallEnd::F1);
            show_closing_screen(door.io, door.reader);
        }
    } catch (const CallEnding&) {
        door_finish_call(door);
    }
}
