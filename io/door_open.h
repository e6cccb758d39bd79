// Opening the door: the kit's tables, the link, the clock, the status area.
#pragma once
#include "io/kit.h"

// handshake as serial_open takes it.
void door_open(const DoorMessages& messages, const DoorSettings& settings, int handshake);
