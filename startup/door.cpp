#include "startup/door.h"

#include "io/door_exit.h"
#include "platform/sysop_log.h"

void door_finish_call(Door& door) {
    ReadCounters& counters = door.reader.counters;
    save_counters_if_due(counters);
    // the call's counts go into its record as the save left them
    call_record.jokes = counters.jokes_read;
    call_record.pointer = counters.joke_pointer;
    call_record.total = counters.jokes_total;
    door_finish_exit(door.io);
}
