#include "io/kit.h"

DoorKit door_kit;
DoorLink door_link;
KitHooks kit_hooks;

int get_emulation() { return door_kit.caller.emulation; }

void set_carrier_watch(int16_t value) { door_kit.settings.carrier_watch = value; }
