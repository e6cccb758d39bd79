// A uniform pseudo-random source, never seeded, so every start draws the
// same sequence: the value each call's reader holds.
#pragma once
#include <random>

struct RandomSource {
    std::mt19937 generator;
};

// 0 <= u < 1
double random_uniform(RandomSource& source);
