// How many of a song's obstacle patterns a level spawns. Intense keeps every pattern the
// generator makes; Steady and Relaxed keep nested subsets of them (every Relaxed pattern is a
// Steady pattern), picked strongest chunk first so the loudest moments stay, with no second
// holding more than 6 (Steady) or 2 (Relaxed) and no two closer than 0.09 s or 0.25 s.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "audio/song.h"

enum class Difficulty { Intense, Steady, Relaxed };

// The most patterns a level of this difficulty spawns in any second: 6 (Steady), 2 (Relaxed);
// 0 for Intense, which keeps every pattern (about 21.5 a second).
std::size_t most_patterns_per_second(Difficulty difficulty);

// The patterns of a band's list (ascending time, as the generator makes it) that a level of this
// difficulty spawns, in the same order.
std::vector<ObstaclePattern> patterns_for_difficulty(const std::vector<ObstaclePattern>& intense,
                                                     Difficulty difficulty);

// "Intense", "Steady", "Relaxed": the names the player reads.
std::string_view difficulty_name(Difficulty difficulty);
