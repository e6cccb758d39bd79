// The program's one random source: a fixed generator, never seeded.
#include "platform/random.h"

#include <random>

static std::mt19937 generator;

double random_uniform() { return double(generator()) / 4294967296.0; }

void random_restart() { generator = std::mt19937(); }
