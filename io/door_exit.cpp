// The one orderly way back to the BBS.
#include "io/door_exit.h"

#include "io/door_io.h"
#include "io/output.h"
#include "io/timekeeping.h"
#include "platform/call_end.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/sysop_log.h"
#include "platform/video.h"

// The layer that catches the ending does its part first, then finishes it
// on this call's io with door_finish_exit.
void door_exit(DoorIo&) { throw CallEnding{}; }

void door_finish_exit(DoorIo& io) {
    io.machine.record.left = door_clock_minutes_left(io);
    if (get_emulation(io.kit) != 0) {
        door_send_raw(io, io.kit.attr_reset);
        door_print_local(io, io.kit.attr_reset);
    }
    if (io.link.local_mode) {
        video_clear_all(io.screen.cells, io.cursor);
    } else {
        door_status_notice(io, io.kit.messages.returning);
        serial_close(io.machine.line);
    }
    throw CallEnded{0};
}

void door_hang_up(DoorIo& io) {
    door_status_notice(io, io.kit.messages.hanging_up);
    if (io.link.local_mode) return;
    serial_set_dtr(io.machine.line, 0);
    wait_ticks(io.machine, io.kit.settings.hangup_ticks);
    serial_set_dtr(io.machine.line, 1);
}

void door_lost_carrier(DoorIo& io) {
    call_ended_by(io.machine.record, CallEnd::HANGUP);
    door_status_notice(io, io.kit.messages.no_carrier);
    wait_ticks(io.machine, io.kit.settings.no_carrier_ticks);
    door_exit(io);
}
