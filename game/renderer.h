// The play scene's background and heads-up display: starfield, perspective tunnel, beat rings
// and score display. Frame loop only.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "constants.h"
#include "platform/canvas.h"

inline constexpr int RING_POINTS = 32;
// Unit-circle points of every tunnel ring, built once at start-up.
const std::array<PointF, RING_POINTS>& ring_pts();

struct Star {
    double x, y, size, brightness;
};

class TunnelRenderer {
public:
    TunnelRenderer(int width, int height);

    void set_active_band(int band_index);
    // Once per actively playing frame.
    void update(double dt, double beat_pulse = 0);
    void draw_stars(Canvas& surface) const;
    // Draws one set of shake offsets per call (none when camera_shake is 0).
    void draw_tunnel(Canvas& surface, double player_x, double player_y,
                     double camera_shake = 0) const;
    void draw_beat_pulse(Canvas& surface) const;
    void draw_score_display(Canvas& surface, int score, int combo,
                            std::string_view band_name) const;

    int segments = TUNNEL_SEGMENTS;
    double depth = TUNNEL_DEPTH;
    double offset = 0;
    double twist = 0;
    double twist_speed = 0.002;
    double beat_brightness = 0;
    int active_band = 0;
    std::vector<Star> stars;
};
