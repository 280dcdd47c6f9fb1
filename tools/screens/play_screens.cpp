// Screens of the play scene: a band-3 level in flight, the game-over overlay, and the pause
// screen with the debug overlay.
#include <memory>

#include "platform/random.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

// A level of band 3 twelve seconds in: obstacles of every type spread over the tunnel's depth,
// a hit burst and dodge sparks, a ship steering right with a combo, the beat at full strength.
void fly_band_three(Game& game) {
    game.player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game.menu->set_player(game.player);
    game.start_level(3);
    game.level_duration = 45;
    game.level_time = 12;

    PlayerShip& ship = *game.player;
    ship.x = 60;
    ship.y = 20;
    ship.dx = 1;
    ship.score = 340;
    ship.combo = 3;
    ship.shield = 2;

    const int types[] = {OBSTACLE_WALL, OBSTACLE_PILLAR, OBSTACLE_BAR, OBSTACLE_GRID,
                         OBSTACLE_DIAGONAL};
    const double depths[] = {1800, 1100, 600, 300, 150};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const int type = types[(i + j) % 5];
            const double x = -200 + 100 * j;
            Obstacle obstacle(type, x, type == OBSTACLE_WALL ? 30 : 0, 1.0, FREQ_COLORS[3]);
            obstacle.z = depths[i] + 37 * j;
            game.obstacles.push_back(obstacle);
        }
    }
    for (int i = 0; i < 10; ++i) {
        game.particles.emplace_back(640 + 60 + game_random::uniform(-30, 30),
                                    360 + 20 + game_random::uniform(-30, 30), FREQ_COLORS[3], 5, 20,
                                    4);
    }
    for (int i = 0; i < 3; ++i) {
        game.particles.emplace_back(640 + game_random::uniform(-50, 50),
                                    360 + game_random::uniform(-50, 50), NEON_GREEN, 2, 10, 2);
    }
    game.beat_pulse = 0.8;
    for (int frame = 0; frame < 30; ++frame) {
        game.tunnel.update(1.0, game.beat_pulse);
    }
    game.camera_shake = 0;
}

const bool play_flight_registered = register_screen(
    "play_flight", "a band-3 level in flight: every obstacle type at several depths, particles",
    fly_band_three);

const bool game_over_registered = register_screen(
    "game_over", "the game-over overlay over a frozen band-3 level, just after the fatal hit",
    [](Game& game) {
        fly_band_three(game);
        PlayerShip& ship = *game.player;
        ship.shield = 0;
        ship.combo = 0;
        ship.invulnerable = 59;
        ship.hit_flash = 9;
        game.game_over = true;
        game.camera_shake = 7.2;  // frozen at the amplitude of the frame of the hit
    });

const bool paused_debug_registered = register_screen(
    "paused_debug", "the pause screen over a band-3 level, with the debug overlay", [](Game& game) {
        fly_band_three(game);
        game.state = PlayState::Paused;
        game.menu->state = MenuState::Paused;
        game.show_debug = true;
    });

}  // namespace
