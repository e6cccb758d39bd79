#include "jokes/counters.h"

ReadCounters read_counters;
