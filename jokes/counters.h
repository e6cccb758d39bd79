// The read counters and the counter file grinbox.ptr.
#pragma once
#include <cstdint>

struct ReadCounters {
    int16_t joke_pointer = 0;  // joke starts passed since the top of the joke file
    float jokes_read = 0;      // this call
    float jokes_total = 0;     // all callers at this installation
    bool counting_on = false;
};
extern ReadCounters read_counters;

void load_counters();
void count_joke_start();
// False when the file could not be written (the old one is then left as it was).
bool save_counters();
