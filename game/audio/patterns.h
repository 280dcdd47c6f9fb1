// The obstacle pattern generator's steps, exposed for tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/song.h"

// The energy a chunk of band `band_index` must exceed to make a pattern.
double pattern_threshold(int band_index);

// Patterns of the chunks whose energy exceeds the band's threshold, in chunk order; chunk i spawns
// at i * chunk_size / sample_rate seconds. Draws type then x from a source seeded with `seed`, so
// the same energies and seed give the same patterns on every load.
std::vector<ObstaclePattern> patterns_from_energies(const std::vector<double>& energies,
                                                    int band_index, int chunk_size, int sample_rate,
                                                    std::uint64_t seed);
