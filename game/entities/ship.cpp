// PlayerShip: steering, shield and combo rules, and the procedural drawing of the craft.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "entities/entities.h"
#include "platform/canvas/pixel.h"
#include "platform/text/text.h"

namespace {

// Turns held keys into a target position that the ship eases towards, and keeps the shield, combo
// and score that hits and dodges change. handle_input leaves its direction in dx and dy, which hit
// later uses for the knock-back and body_vertices for the banking. update counts down the timers
// that hit starts and advances the glow phase, and draw only reads this state. Positions are
// offsets from the surface's centre until draw adds that centre.
constexpr double DIAGONAL_FACTOR = 0.707;
// Counted in calls of update, so 60 lasts about a second at the frame rate of FPS.
constexpr int INVULNERABLE_FRAMES = 60;
constexpr int HIT_FLASH_FRAMES = 10;
constexpr double KNOCK_BACK = 15;
constexpr Rgb EMPTY_MARKER{60, 60, 60};

// SDL indexes the keyboard state by scancode, so the keycode is translated first; the letter keys
// therefore follow the keyboard layout.
bool key_held(const Uint8* state, SDL_Keycode key) {
    return state[SDL_GetScancodeFromKey(key)] != 0;
}

}  // namespace

SteeringKeys read_steering_keys() {
    // SDL owns this array and refreshes it as events are pumped, so it must not be freed here.
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    SteeringKeys keys;
    keys.left = key_held(state, SDLK_LEFT) || key_held(state, SDLK_a);
    keys.right = key_held(state, SDLK_RIGHT) || key_held(state, SDLK_d);
    keys.up = key_held(state, SDLK_UP) || key_held(state, SDLK_w);
    keys.down = key_held(state, SDLK_DOWN) || key_held(state, SDLK_s);
    return keys;
}

// A record without a polygon gives an empty outline, which the body and glow drawing skip.
PlayerShip::PlayerShip(const CraftRecord& record)
    : speed(record.speed),
      handling(record.handling),
      max_shield(record.shield),
      shield(record.shield),
      size_mult(record.size),
      color(record.color),
      accent(record.accent),
      model_points(record.model.empty() ? std::vector<ModelPoint>{} : record.model.front()),
      move_speed(4 + 0.8 * record.handling) {}

void PlayerShip::handle_input(const SteeringKeys& keys_pressed) {
    dx = 0;
    dy = 0;
    if (keys_pressed.left) {
        dx = -1;
    }
    // With opposite keys held the later test wins: right over left, and down over up.
    if (keys_pressed.right) {
        dx = 1;
    }
    if (keys_pressed.up) {
        dy = -1;
    }
    if (keys_pressed.down) {
        dy = 1;
    }
    // Keeps a diagonal as fast as a straight move: 0.707 on both axes has a length of about 1.
    if (dx != 0 && dy != 0) {
        dx *= DIAGONAL_FACTOR;
        dy *= DIAGONAL_FACTOR;
    }

    // Speed 5 with handling 5 moves the target 8 px a frame; 7 with 7 moves it 9.6 * 1.4 = 13.44
    // px.
    const double step = move_speed * (speed / 5.0);
    target_x += dx * step;
    target_y += dy * step;

    // Larger craft get a smaller area to fly in.
    const double max_x = 250 - 12 * size_mult;
    const double max_y = 150 - 12 * size_mult;
    // Only the target is clamped. A knock-back can carry the ship past the limit, and the easing
    // below then brings it back.
    target_x = std::clamp(target_x, -max_x, max_x);
    target_y = std::clamp(target_y, -max_y, max_y);

    // The share of the remaining distance covered each frame: 0.15 at handling 5, 0.24 at handling
    // 8.
    const double easing = 0.15 * (handling / 5.0);
    x += (target_x - x) * easing;
    y += (target_y - y) * easing;
}

void PlayerShip::update(double dt) {
    if (invulnerable > 0) {
        --invulnerable;
    }
    if (hit_flash > 0) {
        --hit_flash;
    }
    engine_glow += 0.1 * dt;
}

bool PlayerShip::hit() {
    if (invulnerable > 0) {
        return false;
    }
    --shield;
    combo = 0;
    combo_count = 0;
    invulnerable = INVULNERABLE_FRAMES;
    hit_flash = HIT_FLASH_FRAMES;
    // Pushed back against the input direction; the target follows so the ship does not spring
    // back toward where it was heading.
    x -= dx * KNOCK_BACK;
    y -= dy * KNOCK_BACK;
    // With no key held the ship is not pushed, but this still ends any glide towards the old
    // target.
    target_x = x;
    target_y = y;
    return shield <= 0;
}

void PlayerShip::dodge() {
    ++combo_count;
    if (combo_count >= COMBO_THRESHOLD) {
        combo = std::min(combo + 1, MAX_COMBO);
        combo_count = 0;
    }
    // The combo rises before scoring, so the fifth dodge in a row already earns 10 * 1.5 = 15
    // points; at combo 10 a dodge earns 60.
    score += pixel::trunc(DODGE_SCORE * (1 + 0.5 * combo));
}

std::vector<PointF> PlayerShip::body_vertices(PointF centre) const {
    // Full sideways input turns the outline by 0.3 radians, about 17 degrees; moving only up or
    // down leaves it level.
    const double bank = -dx * 0.3;
    const double k = 1.5 * size_mult;
    const double cos_a = std::cos(bank);
    const double sin_a = std::sin(bank);
    std::vector<PointF> vertices;
    vertices.reserve(model_points.size());
    for (const ModelPoint& m : model_points) {
        const double mx = m.x * k;
        const double my = m.y * k;
        vertices.push_back(
            {mx * cos_a - my * sin_a + centre.x, mx * sin_a + my * cos_a + centre.y});
    }
    return vertices;
}

PointF engine_glow_anchor(const std::vector<PointF>& outline, double drop) {
    double lowest = outline.front().y;
    for (const PointF& p : outline) {
        lowest = std::max(lowest, p.y);
    }
    double sum_x = 0;
    int count = 0;
    for (const PointF& p : outline) {
        // Exact comparison works because lowest is a copy of one of these values. A level Arx Fox
        // ties at model x 12, 0 and -12, which average to the middle.
        if (p.y == lowest) {
            sum_x += p.x;
            ++count;
        }
    }
    // The lowest vertex itself ties, so count is at least 1.
    return {sum_x / count, lowest + drop};
}

void PlayerShip::draw_engine_glow(Canvas& surface, const std::vector<PointF>& vertices,
                                  double beat_pulse) const {
    // engine_glow_anchor reads the first vertex, so an empty outline has to stop here.
    if (vertices.empty()) {
        return;
    }
    const double pulse = 0.5 + 0.5 * std::sin(3 * engine_glow + 2 * beat_pulse);
    // pulse stays within 0 to 1, so the radius swings between 6 and 12 px.
    const double glow_radius = 6 + 6 * pulse;

    const PointF anchor = engine_glow_anchor(vertices, 3);
    for (int g = 0; g < 3; ++g) {
        const PointF centre{static_cast<double>(pixel::trunc(anchor.x)),
                            static_cast<double>(pixel::trunc(anchor.y + 3 * g))};
        // The circles shrink and fade downwards: a glow_radius of 12 gives radii 12, 8 and 4 at
        // alpha 80, 60 and 40.
        const int radius = pixel::trunc(glow_radius * (1 - 0.3 * g));
        surface.fill_circle(centre, radius, Rgba(accent, static_cast<std::uint8_t>(80 - 20 * g)));
    }
}

void PlayerShip::draw_shield_markers(Canvas& surface, PointF centre, double marker_y) const {
    for (int i = 0; i < max_shield; ++i) {
        // Spaced 10 px apart around the ship's centre: a max_shield of 3 gives offsets -10, 0 and
        // 10. Hits empty them from the right.
        const PointF marker{
            static_cast<double>(pixel::trunc(centre.x + (i - (max_shield - 1) / 2.0) * 10)),
            static_cast<double>(pixel::trunc(marker_y))};
        surface.fill_circle(marker, 4, Rgba(shield > i ? NEON_GREEN : EMPTY_MARKER));
        surface.circle_outline(marker, 4, 1, Rgba(WHITE));
    }
}

void PlayerShip::draw_combo_label(Canvas& surface, PointF label_centre) const {
    if (combo <= 0) {
        return;
    }
    // This label alone has no fallback font: without the default font it is left out.
    std::string label = "x";
    label += std::to_string(combo);
    // Outlined, as every text over the play scene: yellow alone vanishes on the bright tunnel.
    TextRenderer::shared().draw_centered(surface, label, 24, outlined(NEON_YELLOW),
                                         pixel::trunc(label_centre.x), pixel::trunc(label_centre.y),
                                         255, TextRenderer::Fallback::None);
}

void PlayerShip::draw_body(Canvas& surface, const std::vector<PointF>& vertices, bool calm) const {
    if (vertices.empty()) {
        return;
    }
    // As hit_flash counts down from 10, the body is white at 9, 8, 5, 4 and 1. The blink below
    // alternates three dim frames with three full ones.
    const bool flash_white = !calm && hit_flash > 0 && hit_flash % 4 < 2;
    const bool blink_dim = !calm && invulnerable > 0 && invulnerable % 6 < 3;
    const Rgba body(flash_white ? WHITE : color, blink_dim ? 128 : 255);
    const bool steady_mark = calm && invulnerable > 0;
    LayerScope layer(surface);
    surface.fill_polygon(vertices, body);
    surface.polygon_outline(vertices, steady_mark ? 4 : 2, Rgba(steady_mark ? NEON_YELLOW : WHITE));
}

void PlayerShip::draw(Canvas& surface, double beat_pulse, bool calm) const {
    const PointF centre{pixel::floor_div(surface.width(), 2) + x,
                        pixel::floor_div(surface.height(), 2) + y};
    const std::vector<PointF> vertices = body_vertices(centre);
    // At size 1 the markers sit 23 px above the ship's centre, and the combo label 18 px higher.
    const double marker_y = centre.y - 10 * (1.5 * size_mult) - 8;

    draw_engine_glow(surface, vertices, beat_pulse);
    draw_shield_markers(surface, centre, marker_y);
    draw_combo_label(surface, {centre.x, marker_y - 18});
    // The body layer does not depend on what is below it, so drawing it last gives the same
    // pixels as preparing it first: it covers the glow, the markers and the label.
    draw_body(surface, vertices, calm);
}
