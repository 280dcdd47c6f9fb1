// The game's real-to-pixel rules: real values are truncated toward zero, halves of integer sizes
// use floor division, and alpha or colour values are clamped into a byte. Any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pixel {

// v truncated toward zero; NaN gives 0 and values beyond +-1e9 are clamped first, so a huge
// projection (an obstacle just in front of the ship) never overflows an int.
inline int trunc(double v) {
    if (!(v == v)) {
        return 0;
    }
    constexpr double LIMIT = 1e9;
    return static_cast<int>(v < -LIMIT ? -LIMIT : (v > LIMIT ? LIMIT : v));
}

// a // b with the quotient rounded toward minus infinity; b must be positive.
inline constexpr int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// v clamped to 0-255, as an alpha or a colour component.
inline constexpr std::uint8_t to_byte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace pixel
