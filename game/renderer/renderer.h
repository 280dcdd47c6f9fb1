// The play scene's background and heads-up display: starfield, perspective tunnel, beat rings
// and score display. Frame loop only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "constants.h"
#include "platform/canvas/canvas.h"

inline constexpr int RING_POINTS = 32;
// Unit-circle points of every tunnel ring, built once at start-up.
const std::array<PointF, RING_POINTS>& ring_pts();

// A star of the starfield: centre in window pixels, base radius in px, base brightness 0-1.
struct Star {
    double x, y, size, brightness;
};

// One ring of the beat pulse: radius in px and opacity 0-255.
struct BeatRing {
    int radius;
    int alpha;
    friend constexpr bool operator==(const BeatRing&, const BeatRing&) = default;
};

class TunnelRenderer {
  public:
    // Colour, outline and fill opacity (0-255) and line width (px) of a tunnel ring at depth z.
    struct RingStyle {
        Rgb color;
        int alpha = 0;
        int fill_alpha = 0;
        int width = 1;
    };

    // Places 200 random stars over a width x height window (draws from game_random).
    TunnelRenderer(int width, int height);

    // Band 0-3 whose colour every later draw uses.
    void set_active_band(int band_index);
    // Once per actively playing frame: scroll and twist by dt frame units; beat brightness
    // follows beat_pulse (>= 0) at a limited speed (rising over at least 8 frame units, falling
    // over at least 30) up to its peak (1, or 0.5 with calm visuals), so no music makes the
    // tunnel flash.
    void update(double dt, double beat_pulse = 0);
    // The twinkling starfield, each star blended on its own.
    void draw_stars(Canvas& surface) const;
    // The 80 rings and their spokes, shifted by the ship's tunnel-plane offset (px) for parallax;
    // camera_shake (px) sways them smoothly with the scroll, taking no random numbers.
    void draw_tunnel(Canvas& surface, double player_x, double player_y,
                     double camera_shake = 0) const;
    // Concentric rings in the band colour on one layer, following beat_brightness.
    void draw_beat_pulse(Canvas& surface) const;
    // Score and band name top left, combo top right, the controls hint top centre.
    void draw_score_display(Canvas& surface, int score, int combo,
                            std::string_view band_name) const;

    // Scroll phase of the rings in depth units, in [0, ring spacing).
    double scroll_phase() const;
    // Style of a ring at depth z (> 0). A ring fades in over the nearest ring spacing and out
    // over the one beyond the depth, so rings appear and leave without a jump when the scroll
    // wraps; its outline brightens with the beat.
    RingStyle ring_style(double z) const;
    // The beat pulse's rings, innermost first, for a target whose larger side is max_radius px.
    std::vector<BeatRing> beat_rings(int max_radius) const;

    int segments = TUNNEL_SEGMENTS;
    double depth = TUNNEL_DEPTH;
    double offset = 0;
    double twist = 0;
    double twist_speed = 0.002;
    double beat_brightness = 0;
    int active_band = 0;
    // Calm visuals: the beat's brightness peaks at half.
    bool calm = false;
    std::vector<Star> stars;
};
