// PlayerShip: steering, bounds, hits, combo scoring, the drawing order of its parts and where
// its engine glow hangs.
#include <gtest/gtest.h>

#include <vector>

#include "entities/entities.h"
#include "support/play_pixels.h"

namespace {

// Everything not passed in comes from CHARACTERS[0], so a change to that entry can move results
// here. Speed and handling are both plain ints in a row; swapped arguments would still compile.
CraftRecord craft(int speed, int handling, double size = 1.0, int shield = 3) {
    CraftRecord record = CHARACTERS[0];
    record.speed = speed;
    record.handling = handling;
    record.size = size;
    record.shield = shield;
    return record;
}

SteeringKeys keys(bool left, bool right, bool up, bool down) {
    return SteeringKeys{left, right, up, down};
}

// Runs the timer step until the ship is no longer invulnerable.
void wait_out_invulnerability(PlayerShip& ship) {
    // Each update takes one off the counter, so a ship that was just hit needs 60 passes, and a
    // ship that is not invulnerable gets none.
    while (ship.invulnerable > 0) {
        ship.update(1.0);
    }
}

struct DirectionCase {
    SteeringKeys held;
    double dx, dy;
};

// Each case steers a new ship once, so the target is still one step from the origin. At speed 5
// that step is 8, and a diagonal moves the target 0.707 * 8 = 5.656 on each axis.
TEST(PlayerShipInput, DirectionRules) {
    const std::vector<DirectionCase> cases = {
        {keys(false, false, false, false), 0, 0},
        {keys(true, false, false, false), -1, 0},
        {keys(true, true, false, false), 1, 0},  // right wins
        {keys(false, false, true, true), 0, 1},  // down wins
        {keys(true, false, true, false), -0.707, -0.707},
        {keys(false, true, false, true), 0.707, 0.707},
    };
    for (const DirectionCase& c : cases) {
        PlayerShip ship(craft(5, 5));
        ship.handle_input(c.held);
        // The diagonal factor is the literal 0.707. Computing it as 1 / sqrt(2) would differ from
        // the fourth decimal on and fail this near-exact comparison.
        EXPECT_DOUBLE_EQ(ship.dx, c.dx);
        EXPECT_DOUBLE_EQ(ship.dy, c.dy);
        EXPECT_DOUBLE_EQ(ship.target_x, c.dx * 8);
        EXPECT_DOUBLE_EQ(ship.target_y, c.dy * 8);
    }
}

TEST(PlayerShipInput, SpeedAndHandlingSetStepAndEasing) {
    struct Case {
        int speed, handling;
        double step, easing;
    };
    // Easing is 0.03 per handling point in both cases. For the first craft the ship covers 8 *
    // 0.15 = 1.2 in the first call, then (8 - 1.2) * 0.15 = 1.02 more, reaching 2.22.
    for (const Case& c : {Case{5, 5, 8, 0.15}, Case{7, 7, 13.44, 0.21}}) {
        PlayerShip ship(craft(c.speed, c.handling));
        ship.handle_input(keys(false, true, false, false));
        EXPECT_NEAR(ship.target_x, c.step, 1e-12);
        EXPECT_NEAR(ship.x, c.step * c.easing, 1e-12);
        // With no key held the target stays and the ship closes the same share again.
        const double before = ship.x;
        ship.handle_input(keys(false, false, false, false));
        EXPECT_NEAR(ship.x, before + (c.step - before) * c.easing, 1e-12);
    }
}

TEST(PlayerShipInput, TargetIsClampedToBoundsThatShrinkWithSize) {
    struct Case {
        double size, max_x, max_y;
    };
    // Both rows fit limits of 250 - 12 * size across and 150 - 12 * size down: size 1.3 gives 250
    // - 15.6 = 234.4.
    for (const Case& c : {Case{1.0, 238, 138}, Case{1.3, 234.4, 134.4}}) {
        PlayerShip ship(craft(5, 5, c.size));
        for (int i = 0; i < 100; ++i) {
            ship.handle_input(keys(false, true, false, true));
        }
        EXPECT_NEAR(ship.target_x, c.max_x, 1e-9);
        EXPECT_NEAR(ship.target_y, c.max_y, 1e-9);
        EXPECT_LE(ship.x, c.max_x);
        // Crossing from one side to the other is the longest leg. At size 1 it is 476 units at
        // 5.656 per call, 85 calls, so 100 are enough but a much slower craft would need more.
        for (int i = 0; i < 100; ++i) {
            ship.handle_input(keys(true, false, true, false));
        }
        EXPECT_NEAR(ship.target_x, -c.max_x, 1e-9);
        EXPECT_NEAR(ship.target_y, -c.max_y, 1e-9);
    }
}

// The push is 15 times the held direction, reversed: 0.707 * 15 = 10.605 on each axis. The
// direction must therefore be set by handle_input before the hit.
TEST(PlayerShipHit, KnockBackAgainstInputAndTargetFollows) {
    PlayerShip ship(craft(5, 5));
    ship.handle_input(keys(false, true, false, true));
    const double x = ship.x;
    const double y = ship.y;
    EXPECT_FALSE(ship.hit());
    EXPECT_NEAR(ship.x, x - 10.605, 1e-12);
    EXPECT_NEAR(ship.y, y - 10.605, 1e-12);
    // If the target stayed where it was, the easing would pull the ship straight back over the
    // knock-back.
    EXPECT_DOUBLE_EQ(ship.target_x, ship.x);
    EXPECT_DOUBLE_EQ(ship.target_y, ship.y);
    EXPECT_EQ(ship.invulnerable, 60);
    EXPECT_EQ(ship.hit_flash, 10);
}

// hit() returns true only for the hit that empties the shield, here 3 to 2 to 1 to 0. Without the
// waits the later hits would be ignored and the shield would stay at 2.
TEST(PlayerShipHit, ShieldRunsOutOnTheThirdAcceptedHit) {
    PlayerShip ship(craft(5, 5, 1.0, 3));
    EXPECT_FALSE(ship.hit());
    wait_out_invulnerability(ship);
    EXPECT_FALSE(ship.hit());
    wait_out_invulnerability(ship);
    EXPECT_TRUE(ship.hit());
    EXPECT_EQ(ship.shield, 0);
}

TEST(PlayerShipHit, HitWhileInvulnerableChangesNothing) {
    PlayerShip ship(craft(5, 5, 1.0, 3));
    ship.hit();
    // After 59 updates one frame of the 60 is left, the last moment at which a hit must still be
    // ignored.
    for (int frame = 0; frame < 59; ++frame) {
        ship.update(1.0);
    }
    // The accepted hit has already cleared the combo, so values are set by hand to show that the
    // ignored one leaves them alone.
    ship.combo = 2;
    ship.combo_count = 3;
    EXPECT_FALSE(ship.hit());
    EXPECT_EQ(ship.shield, 2);
    EXPECT_EQ(ship.combo, 2);
    EXPECT_EQ(ship.combo_count, 3);
    ship.update(1.0);  // the 60th frame after the hit
    EXPECT_FALSE(ship.hit());
    EXPECT_EQ(ship.shield, 1);
}

TEST(PlayerShipTimers, StepOncePerCallWhateverDtButGlowScales) {
    PlayerShip ship(craft(5, 5));
    ship.hit();
    ship.update(3.0);
    EXPECT_EQ(ship.invulnerable, 59);
    EXPECT_EQ(ship.hit_flash, 9);
    EXPECT_DOUBLE_EQ(ship.engine_glow, 0.3);
}

// A dodge earns 10 + 5 * combo, and every fifth dodge raises the combo before the points are
// counted. The 10th thus earns 10 + 5 * 2 = 20, and the 55th still earns 60 because the combo is
// capped.
TEST(PlayerShipCombo, ScoresOverFiftyAndMoreDodges) {
    PlayerShip ship(craft(5, 5));
    std::vector<int> gains;
    for (int i = 0; i < 55; ++i) {
        const int before = ship.score;
        ship.dodge();
        gains.push_back(ship.score - before);
    }
    EXPECT_EQ(gains[3], 10);
    EXPECT_EQ(gains[4], 15);  // the 5th dodge raises the combo to 1
    EXPECT_EQ(gains[9], 20);
    EXPECT_EQ(gains[49], 60);  // the 50th reaches combo 10
    EXPECT_EQ(gains[54], 60);
    EXPECT_EQ(ship.combo, MAX_COMBO);

    ship.hit();
    EXPECT_EQ(ship.combo, 0);
    std::vector<int> after_hit;
    for (int i = 0; i < 5; ++i) {
        const int before = ship.score;
        ship.dodge();
        after_hit.push_back(ship.score - before);
    }
    EXPECT_EQ(after_hit, (std::vector<int>{10, 10, 10, 10, 15}));
}

// Ship of craft 0 at the screen centre: body from y 333 (nose) to 375, markers on row 337,
// combo label centred on (640, 319).
class PlayerShipDrawing : public ::testing::Test {
  protected:
    Canvas canvas{WINDOW_WIDTH, WINDOW_HEIGHT};
    PlayerShip ship{CHARACTERS[0]};
};

TEST_F(PlayerShipDrawing, ShieldMarkersAtTheirCentresUnderTheBody) {
    // Only shield is lowered; max_shield keeps the craft's value, so the lost points still show as
    // grey markers. Green fills from the left.
    ship.shield = 1;
    ship.draw(canvas, 0);
    EXPECT_EQ(canvas.rgb_at(630, 337), NEON_GREEN);
    EXPECT_EQ(canvas.rgb_at(650, 337), (Rgb{60, 60, 60}));
    // The body is blended last and hides the middle marker behind the nose.
    EXPECT_EQ(canvas.rgb_at(640, 337), NEON_CYAN);
    // Each marker has a 1 px white rim at radius 4.
    EXPECT_EQ(canvas.rgb_at(626, 337), WHITE);
}

TEST_F(PlayerShipDrawing, FourMarkersSitHalfwayBetweenTheTenPixelSteps) {
    ship.max_shield = 4;
    ship.shield = 4;
    ship.draw(canvas, 0);
    // Centres at 640 -15, -5, +5, +15; the outer two lie clear of the body.
    EXPECT_EQ(canvas.rgb_at(625, 337), NEON_GREEN);
    EXPECT_EQ(canvas.rgb_at(655, 337), NEON_GREEN);
}

TEST_F(PlayerShipDrawing, HitFlashAndInvulnerabilityBlink) {
    const Rgb cyan = NEON_CYAN;
    for (int flash = 0; flash <= 10; ++flash) {
        // A new canvas each time, because a half-opaque body blended over the previous frame's
        // pixels would give another colour.
        Canvas frame(WINDOW_WIDTH, WINDOW_HEIGHT);
        ship.hit_flash = flash;
        ship.invulnerable = 0;
        ship.draw(frame, 0);
        // White shows when hit_flash is above 0 and hit_flash % 4 is 0 or 1. The starting value 10
        // leaves remainder 2, so the flash begins only after the first update.
        const bool white = flash == 9 || flash == 8 || flash == 5 || flash == 4 || flash == 1;
        EXPECT_EQ(frame.rgb_at(640, 360), white ? WHITE : cyan) << "hit_flash " << flash;
    }
    for (int frames_left : {60, 59, 57, 56, 54, 51, 50, 1}) {
        Canvas frame(WINDOW_WIDTH, WINDOW_HEIGHT);
        ship.hit_flash = 0;
        ship.invulnerable = frames_left;
        ship.draw(frame, 0);
        // The blink has a period of six frames, three at half opacity and three opaque: 56 leaves
        // remainder 2 and is dimmed, 57 leaves 3 and is not.
        const int opacity = frames_left % 6 < 3 ? 128 : 255;
        EXPECT_EQ(frame.rgb_at(640, 360), blend_over(cyan, opacity))
            << "invulnerable " << frames_left;
    }
}

TEST_F(PlayerShipDrawing, ComboLabelOnlyWithACombo) {
    const auto label_pixels = [](const Canvas& frame) {
        int lit = 0;
        // This box surrounds the label's centre and stops above the nose and the marker rims,
        // which start at y 333, so the ship itself adds nothing to the count.
        for (int y = 300; y < 330; ++y) {
            for (int x = 620; x < 660; ++x) {
                lit += frame.rgb_at(x, y) != Rgb{0, 0, 0};
            }
        }
        return lit;
    };
    ship.draw(canvas, 0);
    EXPECT_EQ(label_pixels(canvas), 0);
    Canvas with_combo(WINDOW_WIDTH, WINDOW_HEIGHT);
    ship.combo = 3;
    ship.draw(with_combo, 0);
    EXPECT_GT(label_pixels(with_combo), 20);
}

// The ship in flight and the pilot preview both hang their glow here.
TEST(EngineGlowAnchor, UnderTheLowestVertexOrCentredBetweenTiedOnes) {
    // Screen y grows downward, so the lowest vertex has the largest y, and drop is added to it.
    // Tied vertices are averaged, not centred between the outer two: in the third case (-6 + 0 +
    // 9) / 3 = 1, where the midpoint of the ends would be 1.5.
    const struct {
        std::vector<PointF> outline;
        double drop;
        PointF anchor;
    } cases[] = {
        {{{0, -10}, {-8, 6}, {8, 6}}, 3, {0, 9}},
        {{{0, -10}, {-8, 6}, {1, 12}, {8, 6}}, 5, {1, 17}},
        {{{-6, 4}, {0, 4}, {9, 4}}, 0, {1, 4}},
        {{{2.5, 7}}, 3, {2.5, 10}},
    };
    for (const auto& c : cases) {
        const PointF anchor = engine_glow_anchor(c.outline, c.drop);
        EXPECT_DOUBLE_EQ(anchor.x, c.anchor.x);
        EXPECT_DOUBLE_EQ(anchor.y, c.anchor.y);
    }
}

}  // namespace
