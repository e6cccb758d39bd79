#include "startup/door.h"

#include "io/door_exit.h"
#include "platform/sysop_log.h"

Door::Door(Machine machine) : io(machine) {}

void door_finish_call(Door& door) {
    ReadCounters& counters = door.reader.counters;
    save_counters_if_due(counters);
    // the call's counts go into its record as the save left them
    CallRecord& record = door.io.machine.record;
    record.jokes = counters.jokes_read;
    record.pointer = counters.joke_pointer;
    record.total = counters.jokes_total;
    door_finish_exit(door.io);
}
