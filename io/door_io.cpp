#include "io/door_io.h"

#include "platform/serial.h"

DoorIo::DoorIo() { video_attach(screen.cells, cursor); }

DoorIo::~DoorIo() {
    video_detach(screen.cells);
    serial_set_stuck_handler(nullptr, nullptr);
}
