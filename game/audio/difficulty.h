// How many of a song's obstacle patterns a level spawns. Intense keeps every pattern the
// generator makes; Steady and Relaxed keep nested subsets of them (every Relaxed pattern is a
// Steady pattern), picked strongest chunk first with a least gap between two kept patterns, so
// the loudest moments stay and the rate stays under about 6 and about 2 patterns a second.
// Pure functions, any thread.
#pragma once

#include <string_view>
#include <vector>

#include "audio/song.h"

enum class Difficulty { Intense, Steady, Relaxed };

// The least time between two kept patterns: 0 (Intense), 0.18 s (Steady: at most 6 in any
// second), 0.5 s (Relaxed: at most 2 in any second).
double least_pattern_gap(Difficulty difficulty);

// The patterns of a band's list (ascending time, as the generator makes it) that a level of this
// difficulty spawns, in the same order.
std::vector<ObstaclePattern> patterns_for_difficulty(const std::vector<ObstaclePattern>& intense,
                                                     Difficulty difficulty);

// "Intense", "Steady", "Relaxed": the names the player reads.
std::string_view difficulty_name(Difficulty difficulty);
