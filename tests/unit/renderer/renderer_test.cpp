// TunnelRenderer: ring table, scroll phase, beat brightness and its limits, shake randomness,
// ring styles and the scroll's wrap, the beat pulse's rings and the score display's placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/random.h"
#include "renderer/renderer.h"
#include "support/play_pixels.h"

namespace {

TEST(RingTable, ThirtyTwoPointsClockwiseOnScreenFromTheRight) {
    const auto& points = ring_pts();
    EXPECT_DOUBLE_EQ(points[0].x, 1.0);
    EXPECT_DOUBLE_EQ(points[0].y, 0.0);
    EXPECT_NEAR(points[8].x, 0.0, 1e-12);
    EXPECT_NEAR(points[8].y, 1.0, 1e-12);  // straight below the centre
    EXPECT_NEAR(points[16].x, -1.0, 1e-12);
}

TEST(TunnelRendererUpdate, ScrollPhaseStandsStillAtDtOneAndDriftsOtherwise) {
    struct Case {
        double dt;
        double phase_step;  // per frame, modulo 25
    };
    for (const Case& c : {Case{1.0, 0.0}, Case{16 / 16.67, 25 * 16 / 16.67 - 25},
                          Case{17 / 16.67, 25 * 17 / 16.67 - 25}}) {
        TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
        for (int frame = 1; frame <= 5; ++frame) {
            renderer.update(c.dt);
            const double expected = std::fmod(std::fmod(frame * c.phase_step, 25) + 25, 25);
            EXPECT_NEAR(renderer.scroll_phase(), expected, 1e-9) << "dt " << c.dt;
            EXPECT_GE(renderer.scroll_phase(), 0.0);
            EXPECT_LT(renderer.scroll_phase(), 25.0);
        }
    }
    EXPECT_NEAR(25 * 16 / 16.67 - 25, -1.0, 0.01);
    EXPECT_NEAR(25 * 17 / 16.67 - 25, 0.49, 0.01);
}

TEST(TunnelRendererUpdate, TwistGrowsWithDt) {
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.update(2.0);
    EXPECT_DOUBLE_EQ(renderer.offset, 1.0);
    EXPECT_DOUBLE_EQ(renderer.twist, 0.004);
}

// The beat's brightness follows the beat pulse at a limited speed: up by 1/8 and down by 1/30
// per frame unit at most, to a peak of 1 (0.5 with calm visuals).
TEST(TunnelRendererUpdate, BeatBrightnessFollowsThePulseAtLimitedSpeed) {
    struct Case {
        double before, beat_pulse, dt;
        bool calm;
        double after;
    };
    const std::vector<Case> cases = {
        {1.0, 0.1, 1.0, false, 1 - 1.0 / 30},  // exactly 0.1 is no beat
        {1.0, 0.0, 3.0, false, 0.9},           // the fall scales with dt
        {0.02, 0.0, 1.0, false, 0.0},          // and stops at nothing
        {0.0, 0.3, 1.0, false, 0.125},         // the rise is limited too
        {0.55, 0.3, 1.0, false, 0.6},          // up to 2 x the pulse
        {0.2, 7.0, 1.0, false, 0.325},        {0.0, 7.0, 10.0, false, 1.0},  // never above the peak
        {0.0, 7.0, 10.0, true, 0.5},                                         // calm visuals: half
        {1.0, 7.0, 1.0, true, 1 - 1.0 / 30},
    };
    for (const Case& c : cases) {
        TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
        renderer.calm = c.calm;
        renderer.beat_brightness = c.before;
        renderer.update(c.dt, c.beat_pulse);
        EXPECT_NEAR(renderer.beat_brightness, c.after, 1e-12)
            << "from " << c.before << ", pulse " << c.beat_pulse << ", dt " << c.dt;
    }
}

// A pulse that flips between loud and silent every frame moves the brightness by a small step
// each frame, never the whole way.
TEST(TunnelRendererUpdate, APulseFlippingEveryFrameBarelyMovesTheBrightness) {
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    double low = 1;
    double high = 0;
    for (int frame = 0; frame < 600; ++frame) {
        renderer.update(1.0, frame % 2 == 0 ? 5.0 : 0.0);
        if (frame > 300) {
            low = std::min(low, renderer.beat_brightness);
            high = std::max(high, renderer.beat_brightness);
        }
    }
    EXPECT_LE(high - low, 1.0 / 8 + 1e-12);
}

// How many random numbers one draw_tunnel call takes.
int random_numbers_drawn_by_tunnel(double camera_shake) {
    const TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    game_random::seed(99);
    renderer.draw_tunnel(canvas, 0, 0, camera_shake);
    const double after_draw = game_random::uniform(0, 1);
    game_random::seed(99);
    for (int taken = 0; taken < 10; ++taken) {
        if (game_random::uniform(0, 1) == after_draw) {
            return taken;
        }
    }
    return -1;
}

TEST(TunnelRendererDraw, ShakeTakesNoRandomNumbers) {
    EXPECT_EQ(random_numbers_drawn_by_tunnel(0), 0);
    EXPECT_EQ(random_numbers_drawn_by_tunnel(7.2), 0);
}

TEST(TunnelRendererDraw, StillTunnelIsRepeatableAndShakeMovesIt) {
    const TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    Canvas first(WINDOW_WIDTH, WINDOW_HEIGHT);
    Canvas second(WINDOW_WIDTH, WINDOW_HEIGHT);
    Canvas shaken(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.draw_tunnel(first, 30, -20, 0);
    renderer.draw_tunnel(second, 30, -20, 0);
    renderer.draw_tunnel(shaken, 30, -20, 20);
    const std::size_t count = static_cast<std::size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT;
    EXPECT_TRUE(std::equal(first.pixels(), first.pixels() + count, second.pixels()));
    EXPECT_FALSE(std::equal(first.pixels(), first.pixels() + count, shaken.pixels()));
}

TEST(TunnelRendererDraw, RingStyleByDepth) {
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.set_active_band(0);  // magenta (255, 0, 170)
    // Outline 0.6 of the depth's opacity without a beat, all of it at full beat; the interior
    // 1/14 of it times the nearness squared. The ring spacing is 25: the nearest ring fades in over
    // z 25 to 50, the farthest out over z 2000 to 2025.
    struct Case {
        double z, beat;
        int alpha, fill_alpha, width;
        Rgb color;
    };
    const std::vector<Case> cases = {
        {2012.5, 0, 6, 0, 1, Rgb{75, 0, 50}},  // halfway out: beyond the depth, floor values
        {1800, 0, 12, 0, 1, Rgb{94, 0, 62}},    {1800, 1, 20, 0, 1, Rgb{94, 0, 62}},
        {700, 0, 78, 3, 1, Rgb{192, 0, 128}},   {600, 0, 84, 4, 2, Rgb{201, 0, 134}},
        {200, 0, 108, 10, 2, Rgb{237, 0, 158}}, {200, 1, 180, 10, 2, Rgb{237, 0, 158}},
        {40, 0, 70, 8, 2, Rgb{251, 0, 167}},   // 3/5 of the way in
        {25.5, 1, 3, 0, 2, Rgb{252, 0, 168}},  // just arrived
    };
    for (const Case& c : cases) {
        renderer.beat_brightness = c.beat;
        const TunnelRenderer::RingStyle style = renderer.ring_style(c.z);
        EXPECT_EQ(style.alpha, c.alpha) << c.z << " beat " << c.beat;
        EXPECT_EQ(style.fill_alpha, c.fill_alpha) << c.z << " beat " << c.beat;
        EXPECT_EQ(style.width, c.width) << c.z;
        EXPECT_EQ(style.color, c.color) << c.z;
    }
}

// The scroll wraps from one ring spacing back to 0: the frames on both sides of the wrap are
// nearly the same, with no ring covering the window appearing or vanishing.
TEST(TunnelRendererDraw, TheScrollsWrapChangesAlmostNothingOnScreen) {
    TunnelRenderer before(WINDOW_WIDTH, WINDOW_HEIGHT);
    TunnelRenderer after(WINDOW_WIDTH, WINDOW_HEIGHT);
    before.offset = 24.98 / 50;  // phase just under the spacing of 25
    after.offset = 25.02 / 50;   // just past the wrap: phase 0.02
    Canvas first(WINDOW_WIDTH, WINDOW_HEIGHT);
    Canvas second(WINDOW_WIDTH, WINDOW_HEIGHT);
    before.draw_tunnel(first, 0, 0, 0);
    after.draw_tunnel(second, 0, 0, 0);
    int changed = 0;
    for (int y = 0; y < WINDOW_HEIGHT; ++y) {
        for (int x = 0; x < WINDOW_WIDTH; ++x) {
            const Rgb a = first.rgb_at(x, y);
            const Rgb b = second.rgb_at(x, y);
            const int step =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            changed += step > 3;
        }
    }
    EXPECT_LT(changed, WINDOW_WIDTH * WINDOW_HEIGHT / 100);
}

TEST(TunnelRendererDraw, OneRingRimOverAClearInteriorShiftedByParallax) {
    // Two segments: the far ring at z = depth (d = 1) in full, the near one just arriving and
    // not drawn. The far ring's opacity is 20 at full beat, its interior clear, width 1, colour 0.3
    // of magenta. Its rightmost vertex lies at R = 400 x 200 / depth px from the centre, plus
    // 0.3 of the ship's offset projected at its depth.
    struct Case {
        double depth, player_x;
        int rim_x, interior_x;
    };
    const Rgb colour{76, 0, 51};
    for (const Case& c : {Case{2000, 0, 680, 640}, Case{200, 100, 1070, 670}}) {
        TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
        renderer.segments = 2;
        renderer.depth = c.depth;
        renderer.beat_brightness = 1;
        Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
        renderer.draw_tunnel(canvas, c.player_x, 0, 0);
        // Spoke 0 leaves the rim outwards at half its opacity.
        EXPECT_EQ(canvas.rgb_at(c.rim_x, 360), blend_over(colour, 10, blend_over(colour, 20)))
            << c.depth;
        EXPECT_EQ(canvas.rgb_at(c.interior_x, 360), (Rgb{0, 0, 0})) << c.depth;
        EXPECT_EQ(canvas.rgb_at(c.rim_x + 2, 350), (Rgb{0, 0, 0})) << c.depth;
    }
}

TEST(TunnelRendererDraw, SpokesJoinARingToTheNextUnderTheNearerRing) {
    // Three segments: z = 2000 (radius 40), z = 1333.3 (radius 60) and the nearest, arriving
    // and not drawn. Spoke 0 runs along y = 360 from x = 680 to 700 at half the far ring's
    // opacity in its colour, and the middle ring's layer is blended over it.
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.segments = 3;
    renderer.beat_brightness = 1;
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.draw_tunnel(canvas, 0, 0, 0);
    const TunnelRenderer::RingStyle far = renderer.ring_style(2000);
    const TunnelRenderer::RingStyle middle = renderer.ring_style(2000 * (1 - 1.0 / 3));
    ASSERT_GE(far.alpha, 19);
    ASSERT_GE(middle.alpha, 60);
    const Rgb spoke = blend_over(far.color, far.alpha / 2);
    EXPECT_EQ(canvas.rgb_at(690, 360), blend_over(middle.color, middle.fill_alpha, spoke));
    EXPECT_EQ(canvas.rgb_at(690, 365), blend_over(middle.color, middle.fill_alpha));
    EXPECT_EQ(canvas.rgb_at(660, 360),
              blend_over(middle.color, middle.fill_alpha, blend_over(far.color, far.fill_alpha)));
}

TEST(BeatPulse, RingCountsAndOpacities) {
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    const auto rings_at = [&](double brightness) {
        renderer.beat_brightness = brightness;
        return renderer.beat_rings(1280);
    };
    EXPECT_TRUE(rings_at(0.049).empty());
    EXPECT_TRUE(rings_at(0.05).empty());  // P = 1: the first opacity would be 0.5
    EXPECT_EQ(rings_at(0.08), (std::vector<BeatRing>{{0, 1}}));

    const std::vector<BeatRing> faint = rings_at(0.1);  // P = 3
    ASSERT_FALSE(faint.empty());
    EXPECT_EQ(faint.back().radius, 424);
    for (const BeatRing& ring : faint) {
        EXPECT_EQ(ring.alpha, 1);
    }

    const std::vector<BeatRing> full = rings_at(1.0);  // P = 30
    ASSERT_EQ(full.size(), 299u);
    EXPECT_EQ(full[0], (BeatRing{0, 15}));
    EXPECT_EQ(full[1], (BeatRing{4, 14}));
    EXPECT_EQ(full[2], (BeatRing{8, 14}));
    EXPECT_EQ(full.back(), (BeatRing{1192, 1}));
}

TEST(BeatPulse, RingsInTheBandColourAroundTheCentre) {
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.set_active_band(2);
    renderer.beat_brightness = 1.0;
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.draw_beat_pulse(canvas);
    // Radius 100: opacity trunc(15 * (1 - 100 / 1280)) = 13, 2 px wide (99 and 100).
    EXPECT_EQ(canvas.rgb_at(740, 360), blend_over(NEON_ORANGE, 13));
    EXPECT_EQ(canvas.rgb_at(640, 261), blend_over(NEON_ORANGE, 13));
    EXPECT_EQ(canvas.rgb_at(742, 360), (Rgb{0, 0, 0}));

    Canvas dark(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.beat_brightness = 0.049;
    renderer.draw_beat_pulse(dark);
    EXPECT_EQ(dark.rgb_at(740, 360), (Rgb{0, 0, 0}));
}

// The beat pulse as its rings describe it: every ring a 2 px circle outline on one layer.
void draw_reference_beat_pulse(const TunnelRenderer& renderer, Canvas& canvas) {
    const PointF centre{static_cast<double>(canvas.width() / 2),
                        static_cast<double>(canvas.height() / 2)};
    const Rgb color = FREQ_COLORS[renderer.active_band];
    LayerScope layer(canvas);
    for (const BeatRing& ring : renderer.beat_rings(std::max(canvas.width(), canvas.height()))) {
        canvas.circle_outline(centre, ring.radius, 2, Rgba(color, ring.alpha));
    }
}

TEST(BeatPulse, SameImageAsItsRingsDrawnOnOneLayer) {
    struct Case {
        int width, height, band;
        double brightness;
    };
    // Repeated brightness with another band, and a change of size, must not reuse a stale image.
    const std::vector<Case> cases = {
        {1280, 720, 0, 1.0}, {1280, 720, 2, 1.0}, {1280, 720, 2, 0.37}, {1280, 720, 1, 0.08},
        {1280, 720, 3, 0.1}, {320, 200, 3, 0.6},  {201, 101, 0, 0.9},   {1280, 720, 0, 0.049},
    };
    TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    for (const Case& c : cases) {
        renderer.set_active_band(c.band);
        renderer.beat_brightness = c.brightness;
        Canvas drawn(c.width, c.height);
        Canvas reference(c.width, c.height);
        drawn.fill(Rgb{30, 60, 90});
        reference.fill(Rgb{30, 60, 90});
        renderer.draw_beat_pulse(drawn);
        draw_reference_beat_pulse(renderer, reference);
        const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
        const auto mismatch =
            std::mismatch(drawn.pixels(), drawn.pixels() + count, reference.pixels());
        EXPECT_EQ(mismatch.first, drawn.pixels() + count)
            << c.width << " x " << c.height << " band " << c.band << " brightness " << c.brightness
            << ": first differing pixel at index " << (mismatch.first - drawn.pixels());
    }
}

int lit_pixels(const Canvas& canvas, IRect area) {
    int lit = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            lit += canvas.rgb_at(x, y) != Rgb{0, 0, 0};
        }
    }
    return lit;
}

TEST(ScoreDisplay, ComboTextOnlyWithACombo) {
    const TunnelRenderer renderer(WINDOW_WIDTH, WINDOW_HEIGHT);
    const IRect top_right{WINDOW_WIDTH - 300, 15, 300, 50};
    Canvas no_combo(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.draw_score_display(no_combo, 1234, 0, "MID");
    EXPECT_EQ(lit_pixels(no_combo, top_right), 0);
    EXPECT_GT(lit_pixels(no_combo, {20, 20, 300, 40}), 50);   // SCORE: 1234
    EXPECT_GT(lit_pixels(no_combo, {560, 10, 160, 20}), 20);  // the controls hint

    Canvas combo(WINDOW_WIDTH, WINDOW_HEIGHT);
    renderer.draw_score_display(combo, 1234, 10, "MID");
    EXPECT_GT(lit_pixels(combo, top_right), 50);
    // Its right edge stands 20 px from the window's right edge.
    EXPECT_EQ(lit_pixels(combo, {WINDOW_WIDTH - 20, 0, 20, 80}), 0);
}

}  // namespace
