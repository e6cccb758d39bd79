/*
 * Reads the caller's emulation and switches the carrier watch on the kit.
 */
#include "io/kit.h"

int get_emulation(const DoorKit& kit) { return kit.caller.emulation; }

void set_carrier_watch(DoorKit& kit, bool on) { kit.settings.carrier_watch = on; }
