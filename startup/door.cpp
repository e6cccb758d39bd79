#include "startup/door.h"

#include "io/door_exit.h"
#include "jokes/counters.h"
#include "platform/sysop_log.h"

Door::Door(Machine machine) : io(machine) {}

void door_finish_call(Door& door) {
    ReadCounters& counters = door.reader.counters;
    save_counters_if_due(door.io.machine, counters);
    // the call's counts go into its record, and the counts the file holds:
    // as the save left them, or as they are when it did not land
    counts_into_record(counters, door.io.machine.record, true);
    door_finish_exit(door.io);
}
