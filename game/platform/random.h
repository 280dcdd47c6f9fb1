// The program's uniform random sources. The shared one is seeded from the system at start-up and
// is safe to draw from on any thread (the scenery, the particles); a SeededRandom gives the same
// draws for the same seed (the obstacle patterns of a song).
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

// A repeatable random source: the same seed gives the same draws on every run and every machine
// (SplitMix64, and draws computed here rather than by the standard library's distributions,
// whose results differ between implementations). One owner; not shared between threads.
class SeededRandom {
  public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    // Uniform real in [low, high).
    double uniform(double low, double high);
    // Uniform index in [0, count); count must be positive.
    std::size_t index(std::size_t count);

  private:
    std::uint64_t next();
    std::uint64_t state_;
};
