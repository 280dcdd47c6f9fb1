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

// The beat's brightness rises over at least 8 frames and falls over at least 30, so even music
// that pulses faster swings the picture under two times a second; calm visuals peak at half.
constexpr double BEAT_RISE_PER_FRAME = 1.0 / 8;
constexpr double BEAT_FALL_PER_FRAME = 1.0 / 30;
constexpr double BEAT_PEAK = 1.0;
constexpr double CALM_BEAT_PEAK = 0.5;
// Ring interiors stay faint, so 80 nested rings leave the tunnel dark and obstacles stand out;
// the outlines carry the tunnel, brightening with the beat.
constexpr double FILL_SHARE = 1.0 / 14;
constexpr double OUTLINE_BASE = 0.6;
constexpr double OUTLINE_BEAT = 0.4;
// The scroll offset grows by 0.5 a frame: 0.63 radians of it make about 3 sways a second.
constexpr double SHAKE_RADIANS_PER_OFFSET = 0.63;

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
    const double peak = calm ? CALM_BEAT_PEAK : BEAT_PEAK;
    const double target = beat_pulse > 0.1 ? peak * std::min(1.0, 2 * beat_pulse) : 0.0;
    beat_brightness +=
        std::clamp(target - beat_brightness, -BEAT_FALL_PER_FRAME * dt, BEAT_RISE_PER_FRAME * dt);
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
    // The nearest ring, which covers the whole window, fades in over its first spacing and the
    // farthest fades out beyond the depth: the scroll's wrap then changes nothing on screen.
    const double spacing = depth / segments;
    const double arriving = std::clamp((z - spacing) / spacing, 0.0, 1.0);
    const double leaving = std::clamp((depth + spacing - z) / spacing, 0.0, 1.0);
    const double presence = arriving * leaving;
    const double base = std::max(20.0, std::min(200.0, 200 * nearness)) * presence;
    RingStyle style;
    style.alpha = pixel::trunc(base * (OUTLINE_BASE + OUTLINE_BEAT * beat_brightness));
    // Far interiors, stacked in the middle of the window, barely add up.
    style.fill_alpha = pixel::trunc(base * FILL_SHARE * std::max(0.0, nearness) * nearness);
    style.width = std::max(1, pixel::trunc(3 * nearness));
    style.color = {shade(band.r), shade(band.g), shade(band.b)};
    return style;
}

void TunnelRenderer::draw_tunnel(Canvas& surface, double player_x, double player_y,
                                 double camera_shake) const {
    const double cx = pixel::floor_div(surface.width(), 2);
    const double cy = pixel::floor_div(surface.height(), 2);
    // The shake sways the tunnel about three times a second rather than jolting it to a new
    // random place every frame, which made every thin ring line flicker at the frame rate.
    const double shake_x = camera_shake * std::sin(offset * SHAKE_RADIANS_PER_OFFSET);
    const double shake_y = camera_shake * std::cos(offset * SHAKE_RADIANS_PER_OFFSET * 1.3);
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
        if (style.alpha == 0 && style.fill_alpha == 0) {
            continue;  // a ring still fading in or already gone, and its spokes with it
        }
        {
            LayerScope layer(surface);
            surface.fill_polygon(ring, Rgba(style.color, pixel::to_byte(style.fill_alpha)));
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
