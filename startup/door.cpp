#include "startup/door.h"

#include "platform/sysop_log.h"

// The call's counts go into its record as the save left them.
static void save_counts(void* door) {
    ReadCounters& counters = static_cast<Door*>(door)->reader.counters;
    CallRecord& record = static_cast<Door*>(door)->io.machine.record;
    save_counters_if_due(counters);
    record.jokes = counters.jokes_read;
    record.pointer = counters.joke_pointer;
    record.total = counters.jokes_total;
}

Door::Door(Machine machine) : io(machine) {
    io.hooks.above = this;
    io.hooks.before_exit = save_counts;
}
