// Flight entities: the player's craft, the obstacles and the particles. Frame loop only.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "constants.h"
#include "platform/canvas/canvas.h"

// The keyboard state as the ship reads it: which steering keys are held.
struct SteeringKeys {
    bool left = false;   // Left arrow or A
    bool right = false;  // Right arrow or D
    bool up = false;     // Up arrow or W
    bool down = false;   // Down arrow or S
};

// Reads the steering keys from SDL's keyboard state.
SteeringKeys read_steering_keys();

// Where a ship outline's engine glow hangs: under its lowest vertex, or centred between rear
// vertices that tie exactly, `drop` pixels below them. `outline` is not empty.
PointF engine_glow_anchor(const std::vector<PointF>& outline, double drop);

class PlayerShip {
  public:
    // A fresh ship of one roster craft: full shield, centred, no score.
    explicit PlayerShip(const CraftRecord& record);

    // Once per playing frame: steering, bounds and easing (per frame, not scaled by dt).
    void handle_input(const SteeringKeys& keys_pressed);
    // Once per playing frame after handle_input: frame timers and the engine glow phase.
    void update(double dt);
    // Applies a hit; true when the shield is now empty. Ignored while invulnerable.
    bool hit();
    // Records one obstacle passed without a hit.
    void dodge();
    // Draws the craft, engine glow, shield markers and combo label; beat_pulse (>= 0) speeds
    // up the glow's pulse.
    // Calm: the body never flashes white or blinks; a steady yellow outline marks
    // invulnerability instead.
    void draw(Canvas& surface, double beat_pulse, bool calm = false) const;

    int speed;
    int handling;
    int max_shield;
    int shield;
    double size_mult;
    Rgb color;
    Rgb accent;
    std::vector<ModelPoint> model_points;

    double x = 0, y = 0;
    double target_x = 0, target_y = 0;
    double move_speed;
    double dx = 0, dy = 0;
    int invulnerable = 0;
    int hit_flash = 0;
    int score = 0;
    int combo = 0;
    int combo_count = 0;
    double engine_glow = 0;

  private:
    // The model outline scaled, banked and placed at centre (window pixels, unrounded).
    std::vector<PointF> body_vertices(PointF centre) const;
    void draw_engine_glow(Canvas& surface, const std::vector<PointF>& vertices,
                          double beat_pulse) const;
    void draw_shield_markers(Canvas& surface, PointF centre, double marker_y) const;
    void draw_combo_label(Canvas& surface, PointF label_centre) const;
    void draw_body(Canvas& surface, const std::vector<PointF>& vertices, bool calm) const;
};

// Projected centre and size of an obstacle, in window pixels.
struct ScreenPos {
    int sx = 0, sy = 0, sw = 0, sh = 0;
};

class Obstacle {
  public:
    // A new obstacle at the far end of the tunnel (depth TUNNEL_DEPTH) at base speed; x, y are
    // tunnel-plane offsets in px; no colour means NEON_MAGENTA.
    Obstacle(int type, double x, double y = 0, double size_mult = 1.0,
             std::optional<Rgb> color = std::nullopt);

    // Moves the obstacle; false once it is gone (depth -200 or below).
    bool update(double dt);
    // Projection onto the surface; none at or behind the ship's plane.
    std::optional<ScreenPos> get_screen_pos(const Canvas& surface) const;
    // Whether the ship's hitbox (tunnel-plane centre, size multiplier) touches the obstacle;
    // only while -50 <= z <= 50.
    bool check_collision(double player_x, double player_y, double player_size) const;
    // Draws the obstacle: a translucent body in its colour inside an edge of a much lighter
    // tint, so it stands out from the tunnel behind it; nothing at or behind depth 0.
    void draw(Canvas& surface) const;
    // Opacity 0-255 of the obstacle at its depth: whole from depth 100 out, fading to nothing
    // at depth 30 as it passes the ship, so a near obstacle never sweeps the whole window.
    int opacity() const;
    // One rectangle in the obstacle's rectangle style at opacity alpha.
    void _draw_rect(Canvas& surface, IRect rect, int alpha) const;

    int type;
    double x;
    double y;
    double size_mult;
    double z;
    double speed;
    Rgb color;
    bool passed = false;
    bool hit = false;
    double width = 0;
    double height = 0;
    double gap_size = 0;
};

class Particle {
  public:
    // A particle at window pixel (x, y) with a random velocity in [-speed, speed] per axis
    // (px per frame); life must be positive.
    Particle(double x, double y, Rgb color, double speed = 2, double life = 30, double size = 2);

    // One frame: moves and shrinks per frame, ages by dt; false once dead.
    bool update(double dt);
    // A dot at its raw window position, fading with its remaining life.
    void draw(Canvas& surface) const;
    // Opacity 0-255 from the remaining life.
    int opacity() const;
    // Radius in whole px as drawn; never below 1.
    int drawn_radius() const;

    double x, y;
    Rgb color;
    double vx, vy;
    double life;
    double max_life;
    double size;
};
