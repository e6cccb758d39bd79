// The one orderly way back to the BBS.
#include "io/door_screen.h"
#include "io/input.h"
#include "io/kit.h"
#include "io/timekeeping.h"
#include "jokes/counters.h"
#include "platform/dos.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "startup/door_main.h"
#include "startup/door_tables.h"

void door_exit() {
    // every ending passes here, the kit's own ones too: a call that drew a
    // page keeps its counts
    save_counters_if_due();
    if (get_emulation() != 0) {
        door_send_raw(door_kit.attr_reset);
        door_print_local(door_kit.attr_reset);
    }
    if (door_link.local_mode == 1) {
        video_clear_all(door_screen.cells, door_cursor);
    } else {
        door_status_notice(door_kit.messages[17]);
    }
    if (door_link.comm_driver == 0) serial_close();
    throw CallEnded{0};
}
