// Obstacle: geometry, motion, projection, collision window and boxes, opacity, and the pixels of
// the rectangle style, the grid and the slab.
#include <gtest/gtest.h>

#include <vector>

#include "entities/entities.h"
#include "support/play_pixels.h"

namespace {

constexpr Rgb BACKGROUND{0, 0, 0};
// NEON_CYAN 80 % of the way to white: the edges and grid dots of a cyan obstacle.
constexpr Rgb EDGE_TINT{204, 255, 255};

Obstacle at_depth(int type, double x, double y, double z, double size = 1.0) {
    Obstacle obstacle(type, x, y, size, NEON_CYAN);
    obstacle.z = z;
    return obstacle;
}

TEST(ObstacleGeometry, ByTypeTimesSize) {
    struct Case {
        int type;
        double width, height, gap;
    };
    const std::vector<Case> cases = {
        {OBSTACLE_WALL, 60, 800, 120}, {OBSTACLE_PILLAR, 80, 60, 0},    {OBSTACLE_BAR, 600, 32, 0},
        {OBSTACLE_GRID, 40, 40, 0},    {OBSTACLE_DIAGONAL, 50, 200, 0}, {7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Obstacle obstacle(c.type, 0, 0, 2.0);
        EXPECT_DOUBLE_EQ(obstacle.width, c.width) << c.type;
        EXPECT_DOUBLE_EQ(obstacle.height, c.height) << c.type;
        EXPECT_DOUBLE_EQ(obstacle.gap_size, c.gap) << c.type;
        EXPECT_DOUBLE_EQ(obstacle.z, TUNNEL_DEPTH);
        EXPECT_DOUBLE_EQ(obstacle.speed, BASE_OBSTACLE_SPEED);
    }
    EXPECT_EQ(Obstacle(OBSTACLE_PILLAR, 0).color, NEON_MAGENTA);
}

TEST(ObstacleMotion, ThirtyFourFramesInTheWindowAndGoneAtMinus202) {
    Obstacle obstacle(OBSTACLE_PILLAR, 0);
    int frames_in_window = 0;
    bool alive = true;
    while (alive) {
        alive = obstacle.update(1.0);
        frames_in_window += obstacle.check_collision(0, 0, 1.0) ? 1 : 0;
    }
    EXPECT_EQ(frames_in_window, 34);
    EXPECT_DOUBLE_EQ(obstacle.z, -202);
}

TEST(ObstacleProjection, CentreAndSizeTruncateTowardZero) {
    const Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    struct Case {
        Obstacle obstacle;
        int sx, sy, sw, sh;
    };
    const std::vector<Case> cases = {
        {at_depth(OBSTACLE_PILLAR, 50, 0, 200), 690, 360, 40, 30},
        {at_depth(OBSTACLE_PILLAR, -107, -107, 2000), 630, 350, 4, 3},
        {at_depth(OBSTACLE_PILLAR, 0, 0, 2000, 0.5), 640, 360, 2, 2},  // never below 2 px
        {at_depth(OBSTACLE_BAR, 10, 5, 100), 660, 370, 600, 32},
    };
    for (const Case& c : cases) {
        const std::optional<ScreenPos> pos = c.obstacle.get_screen_pos(canvas);
        ASSERT_TRUE(pos.has_value());
        EXPECT_EQ(pos->sx, c.sx);
        EXPECT_EQ(pos->sy, c.sy);
        EXPECT_EQ(pos->sw, c.sw);
        EXPECT_EQ(pos->sh, c.sh);
    }
    EXPECT_FALSE(at_depth(OBSTACLE_PILLAR, 0, 0, 0).get_screen_pos(canvas).has_value());
    EXPECT_FALSE(at_depth(OBSTACLE_PILLAR, 0, 0, -1).get_screen_pos(canvas).has_value());
    // Just in front of the ship the projection is huge but still well defined.
    EXPECT_TRUE(at_depth(OBSTACLE_WALL, 100, 0, 1e-9).get_screen_pos(canvas).has_value());
}

TEST(ObstacleCollision, DepthWindowIncludesItsBounds) {
    for (double z : {50.0, -50.0, 0.0}) {
        EXPECT_TRUE(at_depth(OBSTACLE_PILLAR, 0, 0, z).check_collision(0, 0, 1.0)) << z;
    }
    for (double z : {50.001, -50.001, 200.0}) {
        EXPECT_FALSE(at_depth(OBSTACLE_PILLAR, 0, 0, z).check_collision(0, 0, 1.0)) << z;
    }
}

TEST(ObstacleCollision, BoxEdgesAreOutside) {
    struct Case {
        int type;
        double ship_x, ship_y, ship_size;
        bool collides;
    };
    // Pillar 40 x 30, bar 300 x 16, grid 20 x 20, slab 25 x 100; ship half-size 10 x size.
    const std::vector<Case> cases = {
        {OBSTACLE_PILLAR, 29.99, 0, 1.0, true},   {OBSTACLE_PILLAR, 30, 0, 1.0, false},
        {OBSTACLE_PILLAR, 0, 24.99, 1.0, true},   {OBSTACLE_PILLAR, 0, 25, 1.0, false},
        {OBSTACLE_PILLAR, 32, 0, 1.3, true},      {OBSTACLE_BAR, 159, 17, 1.0, true},
        {OBSTACLE_BAR, 0, 18, 1.0, false},        {OBSTACLE_GRID, 19.9, 19.9, 1.0, true},
        {OBSTACLE_GRID, 20, 0, 1.0, false},       {OBSTACLE_DIAGONAL, 0, 59.9, 1.0, true},
        {OBSTACLE_DIAGONAL, 22.5, 0, 1.0, false}, {9, 0, 0, 1.0, false},
    };
    for (const Case& c : cases) {
        const Obstacle obstacle = at_depth(c.type, 0, 0, 0);
        EXPECT_EQ(obstacle.check_collision(c.ship_x, c.ship_y, c.ship_size), c.collides)
            << "type " << c.type << " ship (" << c.ship_x << ", " << c.ship_y << ")";
    }
}

TEST(ObstacleCollision, WallOpeningEdgeAndUnboundedWall) {
    const Obstacle wall = at_depth(OBSTACLE_WALL, 0, 20, 0);
    for (double x : {0.0, 5.0, 100.0}) {
        EXPECT_FALSE(wall.check_collision(x, 49.9, 3.0)) << x;  // inside, whatever the size
    }
    EXPECT_TRUE(wall.check_collision(24.9, 50, 1.0));  // on the edge counts as outside
    EXPECT_FALSE(wall.check_collision(25, 50, 1.0));
    EXPECT_TRUE(wall.check_collision(27.9, 50, 1.3));
    EXPECT_TRUE(wall.check_collision(0, 5000, 1.0));  // no vertical limit
    EXPECT_TRUE(wall.check_collision(0, -10, 1.0));
}

TEST(ObstacleDrawing, OpacityByDepth) {
    struct Case {
        double z;
        int opacity;
    };
    // Whole until depth 100, then fading to nothing at depth 30 as it passes the ship.
    for (const Case& c : {Case{2000, 255}, Case{300, 255}, Case{100, 255}, Case{65, 127},
                          Case{31, 3}, Case{30, 0}, Case{0.5, 0}}) {
        EXPECT_EQ(at_depth(OBSTACLE_PILLAR, 0, 0, c.z).opacity(), c.opacity) << c.z;
    }
}

// Bounding box of the pixels that differ from the background.
IRect drawn_box(const Canvas& canvas) {
    int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.rgb_at(x, y) != BACKGROUND) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? IRect{} : IRect{left, top, right - left + 1, bottom - top + 1};
}

TEST(ObstacleDrawing, PillarAtTrueSizeCoversExactlyItsRectangleInTheRectangleStyle) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    const Obstacle pillar = at_depth(OBSTACLE_PILLAR, 50, 0, 200);
    pillar.draw(canvas);
    EXPECT_EQ(drawn_box(canvas), (IRect{670, 345, 40, 30}));

    // A 2 px band of the colour's light tint along the edge, opaque; the colour at 30 % inside.
    const Rgb edge = EDGE_TINT;
    const Rgb inside = blend_over(NEON_CYAN, 76);
    for (int x : {670, 671, 708, 709}) {
        EXPECT_EQ(canvas.rgb_at(x, 360), edge) << x;
    }
    for (int y : {345, 346, 373, 374}) {
        EXPECT_EQ(canvas.rgb_at(690, y), edge) << y;
    }
    for (int x : {672, 690, 707}) {
        EXPECT_EQ(canvas.rgb_at(x, 360), inside) << x;
    }
    EXPECT_EQ(canvas.rgb_at(690, 347), inside);
}

TEST(ObstacleDrawing, WallPiecesLeaveTheOpening) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    // At depth 200: 30 x 400 wall, opening 60 high centred on y = 0 (screen 360).
    at_depth(OBSTACLE_WALL, 0, 0, 200).draw(canvas);
    EXPECT_EQ(drawn_box(canvas), (IRect{625, 160, 30, 400}));
    EXPECT_NE(canvas.rgb_at(640, 329), BACKGROUND);  // upper piece ends at 360 - 30
    EXPECT_EQ(canvas.rgb_at(640, 330), BACKGROUND);
    EXPECT_EQ(canvas.rgb_at(640, 389), BACKGROUND);
    EXPECT_NE(canvas.rgb_at(640, 390), BACKGROUND);  // lower piece starts at 360 + 30
}

TEST(ObstacleDrawing, GridDotsAtOneAndAHalfProjectedSizes) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    // Depth 100: sw = sh = 40, dots 60 px apart, radius 8, in the opaque light tint.
    at_depth(OBSTACLE_GRID, 0, 0, 100).draw(canvas);
    const Rgb dot = EDGE_TINT;
    for (int g : {-2, -1, 0, 1, 2}) {
        EXPECT_EQ(canvas.rgb_at(640 + 60 * g, 360), dot) << g;
        EXPECT_EQ(canvas.rgb_at(640, 360 + 60 * g), dot) << g;
    }
    EXPECT_EQ(canvas.rgb_at(640 + 120 + 8, 360), dot);
    EXPECT_EQ(canvas.rgb_at(640 + 120 + 9, 360), BACKGROUND);
    EXPECT_EQ(canvas.rgb_at(640 + 30, 360), BACKGROUND);
}

TEST(ObstacleDrawing, SlabOutlineReplacesItsFill) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    // Depth 200: top edge from 628 to 652 at y 310, bottom edge 50 px further right; a 2 px
    // outline in the light tint around the colour at 30 %.
    at_depth(OBSTACLE_DIAGONAL, 0, 0, 200).draw(canvas);
    int first_lit = -1;
    for (int y = 300; y < 420 && first_lit < 0; ++y) {
        if (canvas.rgb_at(640, y) != BACKGROUND) {
            first_lit = y;
        }
    }
    ASSERT_GE(first_lit, 309);
    EXPECT_EQ(canvas.rgb_at(640, first_lit), EDGE_TINT);
    EXPECT_EQ(canvas.rgb_at(640, first_lit + 1), EDGE_TINT);
    EXPECT_EQ(canvas.rgb_at(665, 360), blend_over(NEON_CYAN, 76));
    // Leans right going down: the lower left is empty, the lower right is slab.
    EXPECT_EQ(canvas.rgb_at(630, 400), BACKGROUND);
    EXPECT_EQ(canvas.rgb_at(690, 400), blend_over(NEON_CYAN, 76));
}

TEST(ObstacleDrawing, NothingAtDepthZeroOrForUnknownTypes) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    at_depth(OBSTACLE_PILLAR, 0, 0, 0).draw(canvas);
    at_depth(OBSTACLE_WALL, 0, 0, 30).draw(canvas);  // faded out
    at_depth(11, 0, 0, 100).draw(canvas);
    EXPECT_EQ(drawn_box(canvas), IRect{});
}

}  // namespace
