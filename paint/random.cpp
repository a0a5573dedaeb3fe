#include "paint/random.h"

#include <chrono>
#include <random>

namespace {
// One generator for the whole program: the program has one thread, and a replay
// needs every draw to come from the same seeded sequence.
std::mt19937& generator() {
  static std::mt19937 g(0x7e39a5u);
  return g;
}
}  // namespace

void seed_random(uint32_t seed) { generator().seed(seed); }

void seed_random_from_clock() {
  seed_random(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

float random_unit() { return float(generator()() >> 8) * (1.0f / 16777216.0f); }

uint32_t random_below(uint32_t n) { return uint32_t(random_unit() * float(n)) % n; }
