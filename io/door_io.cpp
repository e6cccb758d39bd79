/*
 * Lends the console this object's screen and cursor, and withdraws the pointers before they
 * dangle.
 */
#include "io/door_io.h"

#include "platform/serial.h"

DoorIo::DoorIo(Machine on) : machine(on) { console_show(machine.console, &screen.cells, &cursor); }

DoorIo::~DoorIo() {
    console_show(machine.console, nullptr, nullptr);
    serial_set_stuck_handler(machine.line, nullptr, nullptr);
}
