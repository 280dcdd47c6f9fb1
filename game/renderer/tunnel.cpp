// TunnelRenderer: the ring table, the animation state, the starfield and the perspective tunnel.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/canvas/pixel.h"
#include "platform/random.h"
#include "renderer/renderer.h"

namespace {

constexpr int STAR_COUNT = 200;
constexpr int SPOKE_STEP = 4;  // one spoke every 4 ring points: 8 spokes, 45 degrees apart

}  // namespace

const std::array<PointF, RING_POINTS>& ring_pts() {
    static const std::array<PointF, RING_POINTS> table = [] {
        std::array<PointF, RING_POINTS> points{};
        for (int k = 0; k < RING_POINTS; ++k) {
            const double theta = 2 * std::numbers::pi * k / RING_POINTS;
            points[k] = {std::cos(theta), std::sin(theta)};
        }
        return points;
    }();
    return table;
}

TunnelRenderer::TunnelRenderer(int width, int height) {
    stars.reserve(STAR_COUNT);
    for (int i = 0; i < STAR_COUNT; ++i) {
        Star star{};
        star.x = game_random::uniform(0, width);
        star.y = game_random::uniform(0, height);
        star.size = game_random::uniform(0.5, 2);
        star.brightness = game_random::uniform(0.3, 1.0);
        stars.push_back(star);
    }
}

void TunnelRenderer::set_active_band(int band_index) {
    active_band = band_index;
}

void TunnelRenderer::update(double dt, double beat_pulse) {
    offset += 0.5 * dt;
    twist += twist_speed * dt;
    if (beat_pulse > 0.1) {
        beat_brightness = std::min(1.0, 2 * beat_pulse);
    } else {
        beat_brightness *= 0.95;  // per call, not scaled by dt
    }
}

void TunnelRenderer::draw_stars(Canvas& surface) const {
    const Rgb band = FREQ_COLORS[active_band];
    const auto tint = [](double b, std::uint8_t c) {
        return pixel::to_byte(pixel::trunc(b * c * 0.5 + c * 0.5));
    };
    for (const Star& star : stars) {
        const double b = star.brightness * (0.5 + 0.5 * beat_brightness);
        const Rgb color{tint(b, band.r), tint(b, band.g), tint(b, band.b)};
        const double twinkle = 0.7 + 0.3 * std::sin(star.x * 0.01 + offset * 0.1);
        const int alpha = pixel::trunc(std::min(255.0, 255 * b * twinkle));
        const PointF centre{static_cast<double>(pixel::trunc(star.x)),
                            static_cast<double>(pixel::trunc(star.y))};
        surface.fill_circle(centre, star.size * twinkle, Rgba(color, pixel::to_byte(alpha)));
    }
}

double TunnelRenderer::scroll_phase() const {
    return std::fmod(offset * 50, depth / segments);
}

TunnelRenderer::RingStyle TunnelRenderer::ring_style(double z) const {
    const Rgb band = FREQ_COLORS[active_band];
    const double d = z / depth;
    const double nearness = 1 - d;
    const auto shade = [nearness](std::uint8_t c) {
        return pixel::to_byte(pixel::trunc(c * (0.3 + 0.7 * nearness)));
    };
    RingStyle style;
    style.alpha = pixel::trunc(std::max(20.0, std::min(200.0, 200 * nearness)));
    style.width = std::max(1, pixel::trunc(3 * nearness));
    style.color = {shade(band.r), shade(band.g), shade(band.b)};
    return style;
}

void TunnelRenderer::draw_tunnel(Canvas& surface, double player_x, double player_y,
                                 double camera_shake) const {
    const double cx = pixel::floor_div(surface.width(), 2);
    const double cy = pixel::floor_div(surface.height(), 2);
    double shake_x = 0;
    double shake_y = 0;
    if (camera_shake > 0) {
        shake_x = game_random::uniform(-camera_shake, camera_shake);
        shake_y = game_random::uniform(-camera_shake, camera_shake);
    }
    const double phase = scroll_phase();
    const auto& unit = ring_pts();

    const auto ring_depth = [&](int i) {
        return depth * (1 - static_cast<double>(i) / segments) + phase;
    };
    // Ring i placed in the window: twisted, squashed to 0.6, shifted by parallax and shake.
    const auto place_ring = [&](int i) {
        const double p = 200 / ring_depth(i);
        const double radius = TUNNEL_WIDTH * p;
        const double tau = twist * i * 0.1;
        const double cos_t = std::cos(tau);
        const double sin_t = std::sin(tau);
        const double shift_x = cx + player_x * p * 0.3 + shake_x;
        const double shift_y = cy + player_y * p * 0.3 + shake_y;
        std::array<PointF, RING_POINTS> vertices;
        for (int k = 0; k < RING_POINTS; ++k) {
            const double rx = unit[k].x * cos_t - unit[k].y * sin_t;
            const double ry = unit[k].x * sin_t + unit[k].y * cos_t;
            vertices[k] = {shift_x + rx * radius, shift_y + ry * radius * 0.6};
        }
        return vertices;
    };

    // Far to near, so each nearer ring is blended over the spokes that reach it.
    for (int i = 0; i < segments; ++i) {
        const double z = ring_depth(i);
        if (!(z > 0)) {
            continue;
        }
        const std::array<PointF, RING_POINTS> ring = place_ring(i);
        const RingStyle style = ring_style(z);
        {
            LayerScope layer(surface);
            surface.fill_polygon(ring, Rgba(style.color, pixel::to_byte(style.alpha / 3)));
            surface.polygon_outline(ring, style.width,
                                    Rgba(style.color, pixel::to_byte(style.alpha)));
        }
        if (i == segments - 1 || !(ring_depth(i + 1) > 0)) {
            continue;
        }
        const std::array<PointF, RING_POINTS> next = place_ring(i + 1);
        const Rgba spoke_color(style.color, pixel::to_byte(pixel::trunc(style.alpha * 0.5)));
        for (int j = 0; j < RING_POINTS; j += SPOKE_STEP) {
            surface.line(ring[j], next[j], style.width, spoke_color);
        }
    }
}
