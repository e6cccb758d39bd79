// Test harness: a fresh door and a fresh fake machine for each test.
#pragma once
#include <functional>

#include "platform/fake/fake.h"

// Resets every door-wide record and the fake machine (clock at start_tick,
// a new temporary current directory).
void reset_door(int32_t start_tick = 100000);

// Runs f until the door ends the program; returns the exit code, or -1 when
// f returned without ending it.
int run_door(const std::function<void()>& f);
