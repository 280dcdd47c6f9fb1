// Particle: lifetime by dt, per-frame motion and shrinking, drawn radius and opacity, and the
// dot drawn at its raw window position.
#include <gtest/gtest.h>

#include "entities/entities.h"
#include "platform/random.h"
#include "support/play_pixels.h"

namespace {

int updates_until_dead(Particle particle, double dt) {
    int updates = 0;
    while (true) {
        ++updates;
        if (!particle.update(dt)) {
            return updates;
        }
    }
}

TEST(Particle, LifetimeScalesWithDt) {
    struct Case {
        double life, dt;
        int updates;
    };
    for (const Case& c : {Case{20, 1.0, 40}, Case{10, 1.0, 20}, Case{20, 2.0, 20}}) {
        EXPECT_EQ(updates_until_dead(Particle(0, 0, NEON_GREEN, 2, c.life, 2), c.dt), c.updates)
            << "life " << c.life << " dt " << c.dt;
    }
}

TEST(Particle, VelocityWithinSpeedAndMotionPerFrame) {
    game_random::seed(7);
    for (int i = 0; i < 200; ++i) {
        const Particle particle(0, 0, NEON_GREEN, 5, 20, 4);
        EXPECT_LE(std::abs(particle.vx), 5.0);
        EXPECT_LE(std::abs(particle.vy), 5.0);
    }
    // With dt 2 it ages twice as fast but moves the same per frame: half the distance.
    Particle slow_frames(100, 100, NEON_GREEN, 2, 20, 4);
    slow_frames.vx = 1.5;
    slow_frames.vy = -0.5;
    while (slow_frames.update(2.0)) {
    }
    EXPECT_DOUBLE_EQ(slow_frames.x, 100 + 1.5 * 20);
    EXPECT_DOUBLE_EQ(slow_frames.y, 100 - 0.5 * 20);
}

TEST(Particle, DrawnRadiusShrinksToOnePixelAndStays) {
    Particle particle(0, 0, NEON_GREEN, 2, 1000, 4);
    EXPECT_EQ(particle.drawn_radius(), 4);
    std::vector<int> radii;
    for (int i = 0; i < 60; ++i) {
        particle.update(1.0);
        radii.push_back(particle.drawn_radius());
    }
    EXPECT_EQ(radii[0], 3);   // 3.88 after one update
    EXPECT_EQ(radii[9], 2);   // about 2.95 after ten
    EXPECT_EQ(radii[21], 2);  // 22 updates: still just above 2
    EXPECT_EQ(radii[22], 1);  // from the 23rd update on
    EXPECT_EQ(radii[59], 1);
    EXPECT_LT(particle.size, 1.0);
}

TEST(Particle, OpacityFollowsRemainingLife) {
    Particle particle(0, 0, NEON_GREEN, 2, 20, 2);
    EXPECT_EQ(particle.opacity(), 255);
    for (int i = 0; i < 20; ++i) {
        particle.update(1.0);
    }
    EXPECT_EQ(particle.opacity(), 127);  // half its life
}

TEST(Particle, DrawnAtItsRawWindowPosition) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    const Particle near_corner(-10.6, 5.2, NEON_GREEN, 0, 30, 12.5);
    near_corner.draw(canvas);
    // Centred on (-10, 5) with radius 12: it reaches three columns into the window.
    EXPECT_EQ(canvas.rgb_at(2, 5), NEON_GREEN);
    EXPECT_EQ(canvas.rgb_at(3, 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(canvas.rgb_at(0, 11), NEON_GREEN);
    EXPECT_EQ(canvas.rgb_at(0, 12), (Rgb{0, 0, 0}));

    Canvas origin(WINDOW_WIDTH, WINDOW_HEIGHT);
    Particle at_origin(0, 0, NEON_GREEN, 0, 30, 2);
    at_origin.life = 15;
    at_origin.draw(origin);
    EXPECT_EQ(origin.rgb_at(0, 0), blend_over(NEON_GREEN, 127));
    EXPECT_EQ(origin.rgb_at(640, 360), (Rgb{0, 0, 0}));
}

}  // namespace
