// Shared tuning values, the neon palette, band tables and the craft roster.
// Everything here is fixed at compile time; every subsystem reads these names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/canvas/color.h"

// Window and timing.
inline constexpr int WINDOW_WIDTH = 1280;
inline constexpr int WINDOW_HEIGHT = 720;
inline constexpr int FPS = 60;
inline constexpr std::string_view TITLE = "Vantorix";

// Palette.
inline constexpr Rgb BLACK{5, 5, 15};
inline constexpr Rgb SPACE_BLACK{8, 8, 30};
inline constexpr Rgb NEON_CYAN{0, 255, 255};
inline constexpr Rgb NEON_ORANGE{255, 140, 0};
inline constexpr Rgb NEON_MAGENTA{255, 0, 170};
inline constexpr Rgb NEON_GREEN{0, 255, 100};
inline constexpr Rgb NEON_RED{255, 30, 50};
inline constexpr Rgb NEON_YELLOW{255, 230, 0};
inline constexpr Rgb WHITE{220, 220, 255};  // a bluish white, on purpose
inline constexpr Rgb DIM_WHITE{100, 100, 140};

// Bands, indexed 0 (bass) to 3 (treble).
inline constexpr int BAND_COUNT = 4;
inline constexpr bool is_band_index(int band_index) {
    return band_index >= 0 && band_index < BAND_COUNT;
}
inline constexpr std::array<std::string_view, BAND_COUNT> FREQ_BANDS_NAMES = {
    "BASS (Low)", "MID", "HIGH-MID", "HIGH (Treble)"};
inline constexpr std::array<Rgb, BAND_COUNT> FREQ_COLORS = {NEON_MAGENTA, NEON_CYAN, NEON_ORANGE,
                                                            Rgb{0, 200, 255}};

// Gameplay.
inline constexpr int BASE_OBSTACLE_SPEED = 6;
inline constexpr int DODGE_SCORE = 10;
inline constexpr int COMBO_THRESHOLD = 5;
inline constexpr int MAX_COMBO = 10;
inline constexpr int LEVEL_DURATION_SECONDS = 60;

// Tunnel.
inline constexpr int TUNNEL_SEGMENTS = 80;
inline constexpr int TUNNEL_DEPTH = 2000;
inline constexpr int TUNNEL_WIDTH = 400;

// Obstacle type codes, as stored in obstacle patterns and obstacles.
inline constexpr int OBSTACLE_WALL = 0;
inline constexpr int OBSTACLE_PILLAR = 1;
inline constexpr int OBSTACLE_BAR = 2;
inline constexpr int OBSTACLE_GRID = 3;
inline constexpr int OBSTACLE_DIAGONAL = 4;

// The obstacle types each band's patterns may use, in order.
extern const std::array<std::vector<int>, BAND_COUNT> BAND_OBSTACLE_TYPES;

struct ModelPoint {
    double x = 0, y = 0;
};
using ModelPolygon = std::vector<ModelPoint>;

// One craft of the roster. `special` is absent on every craft but one.
struct CraftRecord {
    std::string_view name;
    std::string_view description;
    int speed = 5;
    int handling = 5;
    int shield = 3;
    double size = 1.0;
    Rgb color;
    Rgb accent;
    std::vector<ModelPolygon> model;  // exactly one polygon per craft
    std::optional<std::string_view> special;
};

extern const std::vector<CraftRecord> CHARACTERS;
