// One uniform pseudo-random source for the whole program, never seeded, so
// every start draws the same sequence.
#pragma once

// 0 <= u < 1
double random_uniform();
// Back to the start of the sequence (a new program start; tests use it).
void random_restart();
