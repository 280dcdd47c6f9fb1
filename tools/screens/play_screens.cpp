// Screens of the play scene: a band-3 level in flight, the game-over overlay, the pause screen
// with the debug overlay, and each band's level at full beat brightness, with and without
// obstacles of every type.
#include <memory>
#include <string>

#include "platform/random.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

// A level of `band` flown by roster craft `craft`, `seconds` into its 45 s.
PlayerShip& fly(Game& game, int band, int craft, double seconds) {
    game.player = std::make_shared<PlayerShip>(CHARACTERS[craft]);
    game.menu->set_player(game.player);
    game.start_level(band);
    game.level_duration = 45;
    game.level_time = seconds;
    return *game.player;
}

// Thirty frames of the tunnel on a steady beat: any beat_pulse above 0.5 holds its beat
// brightness at the full 1.
void beat_at_full_strength(Game& game, double beat_pulse) {
    game.beat_pulse = beat_pulse;
    for (int frame = 0; frame < 30; ++frame) {
        game.tunnel.update(1.0, game.beat_pulse);
    }
}

// A level of band 3 twelve seconds in: obstacles of every type spread over the tunnel's depth,
// a hit burst and dodge sparks, a ship steering right with a combo, the beat at full strength.
void fly_band_three(Game& game) {
    PlayerShip& ship = fly(game, 3, 0, 12);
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
    beat_at_full_strength(game, 0.8);
    game.camera_shake = 0;
}

// The brightest tunnel a band draws, behind every text of the play scene: the beat at full
// strength, the ship with a combo in the middle of the tunnel, where its rings are brightest.
bool register_full_beat(int band) {
    const std::string number = std::to_string(band);
    return register_screen(
        "play_beat_band" + number,
        "a band-" + number + " level at full beat brightness, the ship with a combo mid-tunnel",
        [band](Game& game) {
            PlayerShip& ship = fly(game, band, 1, 30);
            ship.score = 12340;
            ship.combo = 7;
            ship.shield = 3;
            beat_at_full_strength(game, 1.0);
        });
}

const bool full_beat_registered[] = {register_full_beat(0), register_full_beat(1),
                                     register_full_beat(2), register_full_beat(3)};

// Every obstacle type of a band at five depths across the tunnel, from the far end to where a
// player last dodges, over the tunnel at full beat: what the obstacle check looks at.
bool register_obstacles_at_full_beat(int band) {
    const std::string number = std::to_string(band);
    return register_screen(
        "play_obstacles_band" + number,
        "a band-" + number + " level at full beat, every obstacle type at five depths",
        [band](Game& game) {
            fly(game, band, 0, 20);
            const int types[] = {OBSTACLE_WALL, OBSTACLE_PILLAR, OBSTACLE_BAR, OBSTACLE_GRID,
                                 OBSTACLE_DIAGONAL};
            const double depths[] = {1800, 900, 400, 200, 110};
            for (int i = 0; i < 5; ++i) {
                for (int j = 0; j < 5; ++j) {
                    const int type = types[(i + j) % 5];
                    Obstacle obstacle(type, -240 + 120 * j, type == OBSTACLE_WALL ? 30 : 0, 1.0,
                                      FREQ_COLORS[band]);
                    obstacle.z = depths[i] + 23 * j;
                    game.obstacles.push_back(obstacle);
                }
            }
            beat_at_full_strength(game, 1.0);
        });
}

const bool obstacles_registered[] = {
    register_obstacles_at_full_beat(0), register_obstacles_at_full_beat(1),
    register_obstacles_at_full_beat(2), register_obstacles_at_full_beat(3)};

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
