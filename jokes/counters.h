// The read counters and the counter file grinbox.ptr.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ReadCounters {
    int16_t joke_pointer = 0;  // joke starts passed since the top of the joke file
    float jokes_read = 0;      // this call
    float jokes_total = 0;     // all callers at this installation
    bool counting_on = false;
    float jokes_saved = 0;     // of jokes_read, already added to the file's total
};
extern ReadCounters read_counters;

void load_counters();
void count_joke_start();
// False when the file could not be written (the old one is then left as it was).
bool save_counters();

// A single-precision value as the counter file and the closing screen write
// it: a sign place, then plain digits, or exponent form from ten million on.
std::string single_text(float value);
// The counter file's one line.
std::string counter_line(int16_t pointer, float total);
// Reads the two numbers of a counter file; false when it holds no such pair.
bool parse_counter_line(std::string_view text, int16_t& pointer, float& total);
// total + 1, count times, in single precision (past 16777216 it stops growing).
float add_jokes(float total, float count);
