// The program's one uniform random source. Unseeded (seeded from the system at start-up) and
// safe to draw from on any thread: the loading task and the frame loop both use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace game_random {

// Uniform real in [low, high].
double uniform(double low, double high);
// Uniform index in [0, count); count must be positive.
std::size_t index(std::size_t count);
// Re-seeds the source; for tests and tools that need repeatable runs.
void seed(std::uint64_t value);

}  // namespace game_random
