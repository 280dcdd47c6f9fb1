// Particle: a short-lived dot in window pixels that drifts, shrinks and fades.
#include <algorithm>

#include "entities/entities.h"
#include "platform/canvas/pixel.h"
#include "platform/random.h"

Particle::Particle(double x_, double y_, Rgb color_, double speed, double life_, double size_)
    : x(x_),
      y(y_),
      color(color_),
      vx(game_random::uniform(-speed, speed)),
      vy(game_random::uniform(-speed, speed)),
      life(life_),
      max_life(life_),
      size(size_) {}

bool Particle::update(double dt) {
    // Motion and shrinking step per frame; only the ageing follows elapsed time.
    x += vx;
    y += vy;
    life -= 0.5 * dt;
    size *= 0.97;
    return life > 0;
}

int Particle::opacity() const {
    return std::clamp(pixel::trunc(life / max_life * 255), 0, 255);
}

int Particle::drawn_radius() const {
    return std::max(1, pixel::trunc(size));
}

void Particle::draw(Canvas& surface) const {
    const PointF centre{static_cast<double>(pixel::trunc(x)), static_cast<double>(pixel::trunc(y))};
    surface.fill_circle(centre, drawn_radius(), Rgba(color, static_cast<std::uint8_t>(opacity())));
}
