// Obstacle: geometry by type, depth motion, projection, collision and the drawing.
#include <algorithm>
#include <array>
#include <cmath>

#include "entities/entities.h"
#include "platform/canvas/pixel.h"

namespace {

constexpr double COLLISION_DEPTH = 50;
constexpr double GONE_DEPTH = -200;
// Whole from this depth out; gone at the nearer one.
constexpr double SOLID_FROM_DEPTH = 100;
constexpr double FADED_AT_DEPTH = 30;
// The body is this share of the edge's opacity; the edge is the colour this far towards white,
// ringed by a dark line, so one of the two stands out on any tunnel behind it.
constexpr double BODY_SHARE = 0.3;
constexpr double EDGE_TINT = 0.8;
constexpr Rgb DARK_LINE{0, 0, 0};

Rgb edge_tone(Rgb color) {
    const auto lighten = [](std::uint8_t c) {
        return pixel::to_byte(pixel::trunc(c + (255 - c) * EDGE_TINT));
    };
    return {lighten(color.r), lighten(color.g), lighten(color.b)};
}

std::uint8_t body_alpha(int alpha) {
    return pixel::to_byte(pixel::trunc(alpha * BODY_SHARE));
}

struct Geometry {
    double width, height, gap_size;
};

Geometry geometry_of(int type) {
    switch (type) {
        case OBSTACLE_WALL:
            return {30, 400, 60};
        case OBSTACLE_PILLAR:
            return {40, 30, 0};
        case OBSTACLE_BAR:
            return {300, 16, 0};
        case OBSTACLE_GRID:
            return {20, 20, 0};
        case OBSTACLE_DIAGONAL:
            return {25, 100, 0};
        default:
            return {0, 0, 0};
    }
}

}  // namespace

Obstacle::Obstacle(int type_, double x_, double y_, double size_mult_, std::optional<Rgb> color_)
    : type(type_),
      x(x_),
      y(y_),
      size_mult(size_mult_),
      z(TUNNEL_DEPTH),
      speed(BASE_OBSTACLE_SPEED),
      color(color_.value_or(NEON_MAGENTA)) {
    const Geometry g = geometry_of(type);
    width = g.width * size_mult;
    height = g.height * size_mult;
    gap_size = g.gap_size * size_mult;
}

bool Obstacle::update(double dt) {
    z -= speed * dt * 0.5;
    return z > GONE_DEPTH;
}

std::optional<ScreenPos> Obstacle::get_screen_pos(const Canvas& surface) const {
    if (!(z > 0)) {
        return std::nullopt;
    }
    const double p = 200 / z;
    ScreenPos pos;
    pos.sx = pixel::floor_div(surface.width(), 2) + pixel::trunc(x * p);
    pos.sy = pixel::floor_div(surface.height(), 2) + pixel::trunc(y * p);
    pos.sw = std::max(2, pixel::trunc(width * p));
    pos.sh = std::max(2, pixel::trunc(height * p));
    return pos;
}

bool Obstacle::check_collision(double player_x, double player_y, double player_size) const {
    if (z > COLLISION_DEPTH || z < -COLLISION_DEPTH) {
        return false;
    }
    const double half = 10 * player_size;
    const double delta_x = std::abs(player_x - x);
    const double delta_y = std::abs(player_y - y);
    const bool within_x = delta_x < width / 2 + half;
    switch (type) {
        case OBSTACLE_WALL:
            // The opening is tested against the ship's centre only, and the wall has no
            // vertical limit above and below it.
            return delta_y >= gap_size / 2 && within_x;
        case OBSTACLE_PILLAR:
        case OBSTACLE_BAR:
        case OBSTACLE_GRID:
        case OBSTACLE_DIAGONAL:
            return within_x && delta_y < height / 2 + half;
        default:
            return false;
    }
}

int Obstacle::opacity() const {
    const double share = (z - FADED_AT_DEPTH) / (SOLID_FROM_DEPTH - FADED_AT_DEPTH);
    return pixel::trunc(255 * std::clamp(share, 0.0, 1.0));
}

void Obstacle::draw(Canvas& surface) const {
    const std::optional<ScreenPos> projected = get_screen_pos(surface);
    if (!projected) {
        return;
    }
    const auto [sx, sy, sw, sh] = *projected;
    const int alpha = opacity();
    if (alpha == 0) {
        return;
    }
    const int half_w = pixel::floor_div(sw, 2);
    const int half_h = pixel::floor_div(sh, 2);

    switch (type) {
        case OBSTACLE_WALL: {
            const int gap = pixel::trunc(gap_size * 200 / z);
            const int half_gap = pixel::floor_div(gap, 2);
            const int piece_h = half_h - half_gap;
            _draw_rect(surface, {sx - half_w, sy - half_h, sw, piece_h}, alpha);
            _draw_rect(surface, {sx - half_w, sy + half_gap, sw, piece_h}, alpha);
            break;
        }
        case OBSTACLE_PILLAR:
        case OBSTACLE_BAR:
            _draw_rect(surface, {sx - half_w, sy - half_h, sw, sh}, alpha);
            break;
        case OBSTACLE_GRID: {
            const double radius = std::max(2, pixel::trunc(4 * (200 / z)));
            for (int gx = -2; gx <= 2; ++gx) {
                for (int gy = -2; gy <= 2; ++gy) {
                    const PointF centre{static_cast<double>(pixel::trunc(sx + gx * sw * 1.5)),
                                        static_cast<double>(pixel::trunc(sy + gy * sh * 1.5))};
                    surface.fill_circle(centre, radius + 1, Rgba(DARK_LINE, pixel::to_byte(alpha)));
                    surface.fill_circle(centre, radius,
                                        Rgba(edge_tone(color), pixel::to_byte(alpha)));
                }
            }
            break;
        }
        case OBSTACLE_DIAGONAL: {
            // The top edge is centred over the obstacle; the bottom edge leans right by half
            // the projected height.
            const std::array<PointF, 4> slab{{
                {double(sx - half_w), double(sy - half_h)},
                {double(sx + half_w), double(sy - half_h)},
                {double(sx + half_w + half_h), double(sy + half_h)},
                {double(sx - half_w + half_h), double(sy + half_h)},
            }};
            LayerScope layer(surface);
            surface.fill_polygon(slab, Rgba(color, body_alpha(alpha)));
            surface.polygon_outline(slab, 2, Rgba(edge_tone(color), pixel::to_byte(alpha)));
            break;
        }
        default:
            break;
    }
}

void Obstacle::_draw_rect(Canvas& surface, IRect rect, int alpha) const {
    // A little wider as it nears, from 2 px far away to 4 px close by.
    const int edge_width = std::clamp(pixel::trunc(2 + 100 / z), 2, 4);
    LayerScope layer(surface);
    // Each later shape replaces what it covers: a dark line 1 px outside, the body, the edge.
    surface.fill_rect({rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2},
                      Rgba(DARK_LINE, pixel::to_byte(alpha)));
    surface.fill_rect(rect, Rgba(color, body_alpha(alpha)));
    surface.rect_outline(rect, edge_width, Rgba(edge_tone(color), pixel::to_byte(alpha)));
}
