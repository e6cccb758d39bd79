// The one orderly way back to the BBS.
#include "io/door_exit.h"

#include "io/door_screen.h"
#include "io/kit.h"
#include "io/output.h"
#include "io/timekeeping.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/serial.h"
#include "platform/video.h"

void door_exit() {
    // every ending passes here, the kit's own ones too: the layer above's
    // step first (a call that drew a page keeps its counts)
    if (kit_hooks.before_exit) kit_hooks.before_exit(kit_hooks.above);
    if (get_emulation() != 0) {
        door_send_raw(door_kit.attr_reset);
        door_print_local(door_kit.attr_reset);
    }
    if (door_link.local_mode == 1) {
        video_clear_all(door_screen.cells, door_cursor);
    } else {
        door_status_notice(door_kit.messages.returning);
    }
    if (door_link.comm_driver == 0) serial_close();
    throw CallEnded{0};
}

void door_hang_up() {
    door_status_notice(door_kit.messages.hanging_up);
    if (door_link.local_mode == 1) return;
    serial_set_dtr(0);
    wait_ticks(door_kit.settings.hangup_ticks);
    serial_set_dtr(1);
}

void door_lost_carrier() {
    door_status_notice(door_kit.messages.no_carrier);
    wait_ticks(door_kit.settings.no_carrier_ticks);
    door_exit();
}
