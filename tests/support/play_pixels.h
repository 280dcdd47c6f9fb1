// Helpers for the play scene's pixel tests: the canvas's blending rule, and colour printing.
#pragma once

#include <cmath>
#include <ostream>

#include "constants.h"

// src at opacity alpha blended over an opaque dst: round((src * a + dst * (255 - a)) / 255).
inline Rgb blend_over(Rgb src, int alpha, Rgb dst = Rgb{0, 0, 0}) {
    const auto channel = [alpha](int s, int d) {
        return static_cast<std::uint8_t>(std::lround((s * alpha + d * (255 - alpha)) / 255.0));
    };
    return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b)};
}

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}
