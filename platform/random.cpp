// The random source: a fixed generator, never seeded.
#include "platform/random.h"

double random_uniform(RandomSource& source) { return double(source.generator()) / 4294967296.0; }
