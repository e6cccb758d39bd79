#include "startup/door.h"

#include "platform/sysop_log.h"

// The call's counts go into its record as the save left them.
static void save_counts(void* door) {
    ReadCounters& counters = static_cast<Door*>(door)->reader.counters;
    save_counters_if_due(counters);
    call_record.jokes = counters.jokes_read;
    call_record.pointer = counters.joke_pointer;
    call_record.total = counters.jokes_total;
}

Door::Door(Machine machine) : io(machine) {
    io.hooks.above = this;
    io.hooks.before_exit = save_counts;
}
