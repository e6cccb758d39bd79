#include "startup/door.h"

static void save_counts(void* door) { save_counters_if_due(static_cast<Door*>(door)->reader.counters); }

Door::Door() {
    io.hooks.above = this;
    io.hooks.before_exit = save_counts;
}
