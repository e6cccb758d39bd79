// The one orderly way back to the BBS.
#include "io/input.h"
#include "io/kit.h"
#include "io/screen.h"
#include "io/timekeeping.h"
#include "platform/dos.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "startup/door_main.h"
#include "startup/door_tables.h"

void door_exit() {
    if (get_emulation() != 0) {
        door_send_raw(door_kit.attr_reset);
        door_print_local(door_kit.attr_reset);
    }
    if (door_link.local_mode == 1) {
        video_clear_all();
    } else {
        door_status_notice(door_kit.messages[17]);
    }
    if (door_link.comm_driver == 0 || door_link.comm_driver == 1) serial_close();
    end_program(0);
}
