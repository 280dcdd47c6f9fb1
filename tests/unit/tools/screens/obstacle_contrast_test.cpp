// The obstacle check: every obstacle type stands out from the tunnel at full beat in every band,
// and the measure itself finds a shape that does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "obstacle_contrast.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

TEST(ObstacleContrast, EveryObstacleTypeStandsOutAtFullBeatInEveryBand) {
    for (int band = 0; band < BAND_COUNT; ++band) {
        const std::string name = "play_obstacles_band" + std::to_string(band);
        ASSERT_EQ(registered_screens().count(name), 1u) << name;
        const std::unique_ptr<Game> game = draw_screen(registered_screens().at(name), false);
        ASSERT_EQ(game->obstacles.size(), 25u) << name;
        EXPECT_EQ(faint_obstacles(*game), std::vector<std::string>{}) << name;
        for (std::size_t i = 0; i < game->obstacles.size(); ++i) {
            EXPECT_GE(obstacle_contrast(*game, i), MIN_OBSTACLE_CONTRAST) << name << " #" << i;
        }
    }
}

// Every play screen of the tool, obstacles in flight included.
TEST(ObstacleContrast, NoPlayScreenHidesAnObstacle) {
    for (const auto& [name, entry] : registered_screens()) {
        const std::unique_ptr<Game> game = draw_screen(entry, false);
        if (game->state != PlayState::Menu) {
            EXPECT_EQ(faint_obstacles(*game), std::vector<std::string>{}) << name;
        }
    }
}

// A pillar over the tunnel stands out; one behind the camera draws nothing to compare. A
// translucent shape in the tunnel's own colour, as obstacles were once drawn, is what the
// measure exists to catch.
TEST(ObstacleContrast, FindsAShapeLostInTheTunnel) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Game game;
    game.player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game.menu->set_player(game.player);
    game.start_level(1);
    game.tunnel.beat_brightness = 1;
    Obstacle pillar(OBSTACLE_PILLAR, 0, 0, 2.0, FREQ_COLORS[1]);
    pillar.z = 400;
    Obstacle behind(OBSTACLE_PILLAR, 0, 0, 2.0, FREQ_COLORS[1]);
    behind.z = -10;
    game.obstacles = {pillar, behind};
    EXPECT_GE(obstacle_contrast(game, 0), MIN_OBSTACLE_CONTRAST);
    EXPECT_EQ(obstacle_contrast(game, 1), 21);
    EXPECT_EQ(faint_obstacles(game), std::vector<std::string>{});

    Canvas tunnel(WINDOW_WIDTH, WINDOW_HEIGHT);
    Canvas with(WINDOW_WIDTH, WINDOW_HEIGHT);
    for (Canvas* frame : {&tunnel, &with}) {
        frame->fill(SPACE_BLACK);
        game.tunnel.draw_tunnel(*frame, 0, 0);
    }
    with.fill_rect({600, 330, 80, 60}, Rgba(FREQ_COLORS[1], 66));
    EXPECT_LT(edge_contrast(tunnel, with), MIN_OBSTACLE_CONTRAST);
    // A dark line around it, as obstacles have, stands out from the tunnel's bright middle.
    with.rect_outline({599, 329, 82, 62}, 1, Rgba(Rgb{0, 0, 0}));
    EXPECT_GE(edge_contrast(tunnel, with), MIN_OBSTACLE_CONTRAST);
}

}  // namespace
