#pragma once

#include <cstdint>

// The program's random numbers (stroke seeds and the like). A scripted session
// seeds it with a fixed value so that two replays give the same pixels.
void seed_random(uint32_t seed);
void seed_random_from_clock();
// Uniform in [0, 1).
float random_unit();
// Uniform integer in [0, n) for n > 0.
uint32_t random_below(uint32_t n);
