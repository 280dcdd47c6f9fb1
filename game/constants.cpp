/*
 * Defines the two tables that constants.h declares extern, the obstacle types by band and the
 * craft roster, whose texts are views of string literals and so stay valid for the whole run.
 */
#include "constants.h"

// One entry per band index. An entry left out would still compile and give that band an empty
// list.
const std::array<std::vector<int>, BAND_COUNT> BAND_OBSTACLE_TYPES = {
    std::vector<int>{OBSTACLE_WALL, OBSTACLE_PILLAR},
    std::vector<int>{OBSTACLE_PILLAR, OBSTACLE_BAR},
    std::vector<int>{OBSTACLE_BAR, OBSTACLE_GRID},
    std::vector<int>{OBSTACLE_GRID, OBSTACLE_DIAGONAL, OBSTACLE_PILLAR},
};

// Values follow CraftRecord's field order. Each outline starts at the nose, with negative y
// upwards, and mirrors around x = 0, which keeps the engine glow centred while the craft is level.
const std::vector<CraftRecord> CHARACTERS = {
    {"Arx Fox", "Balanced starfighter ace", 5, 5, 3, 1.0, NEON_CYAN, NEON_ORANGE,
     {{{0, -18}, {18, -6}, {18, 6}, {12, 10}, {6, 6}, {0, 10}, {-6, 6}, {-12, 10}, {-18, 6},
       {-18, -6}}},
     std::nullopt},
    {"Kael Wolf", "Heavy interceptor, tough hull", 3, 4, 5, 1.3, NEON_MAGENTA, NEON_ORANGE,
     {{{0, -20}, {22, -8}, {24, 8}, {16, 14}, {8, 8}, {0, 14}, {-8, 8}, {-16, 14}, {-24, 8},
       {-22, -8}}},
     std::nullopt},
    {"Vex Falcon", "Speedster, razor-fast", 7, 7, 2, 0.8, Rgb{0, 200, 255}, NEON_CYAN,
     {{{0, -14}, {16, -5}, {16, 5}, {10, 8}, {4, 4}, {0, 8}, {-4, 4}, {-10, 8}, {-16, 5},
       {-16, -5}}},
     std::nullopt},
    {"Lyra Kitsune", "Agile trickster, nimble handling", 6, 8, 2, 0.7, NEON_MAGENTA, NEON_CYAN,
     {{{0, -16}, {14, -8}, {12, 0}, {14, 8}, {6, 6}, {0, 10}, {-6, 6}, {-14, 8}, {-12, 0},
       {-14, -8}}},
     std::nullopt},
    {"Mek Slippy", "Engineer craft, auto-repair", 4, 5, 4, 1.1, NEON_ORANGE, NEON_CYAN,
     {{{0, -15}, {16, -8}, {18, 10}, {16, 12}, {8, 8}, {0, 12}, {-8, 8}, {-16, 12}, {-18, 10},
       {-16, -8}}},
     "auto_repair"},
};
