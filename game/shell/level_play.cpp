// One frame of level play and the drawing of the play scene (Game's "playing" branch).
#include <cstddef>
#include <optional>

#include "audio/audio_engine.h"
#include "platform/canvas/pixel.h"
#include "platform/random.h"
#include "shell/game.h"

namespace {

constexpr double BEAT_DECAY = 0.95;
constexpr double BEAT_SCALE = 10;
constexpr double SHAKE_DECAY = 0.9;
constexpr double SHAKE_STILL = 0.5;
constexpr double HIT_SHAKE = 8;
constexpr double WALL_GAP_RANGE = 80;
constexpr double SHIP_GLOW_SCALE = 5;

struct Burst {
    int count;
    double spread;  // each particle starts within +-spread px of the burst's centre, per axis
    double speed;
    double life;
    double size;
};

constexpr Burst HIT_BURST{10, 30, 5, 20, 4};
constexpr Burst DODGE_BURST{3, 50, 2, 10, 2};

// Depth speed of the obstacles of a band: faster bands, and a further step from band 2 on.
double band_obstacle_speed(int band) {
    double speed = BASE_OBSTACLE_SPEED * (1 + 0.3 * band);
    if (band >= 2) {
        speed *= 1.2;
    }
    return speed;
}

// Where the ship is drawn: the screen centre plus its tunnel-plane offset. Bursts are seeded
// around it so that they show at the ship.
PointF ship_screen_position(const Game& game) {
    return {pixel::floor_div(game.screen.width(), 2) + game.player->x,
            pixel::floor_div(game.screen.height(), 2) + game.player->y};
}

void spawn_burst(Game& game, const Burst& burst, Rgb color) {
    const PointF centre = ship_screen_position(game);
    for (int i = 0; i < burst.count; ++i) {
        const double u = game_random::uniform(-burst.spread, burst.spread);
        const double v = game_random::uniform(-burst.spread, burst.spread);
        game.particles.emplace_back(centre.x + u, centre.y + v, color, burst.speed, burst.life,
                                    burst.size);
    }
}

void update_beat_pulse(Game& game) {
    if (game.audio->is_playing) {
        if (const std::optional<SpectrumSnapshot> spectrum = game.audio->analyze_fft()) {
            double sum = 0;
            for (double energy : spectrum->band_energies) {
                sum += energy;
            }
            game.beat_pulse = BEAT_SCALE * sum;
            return;
        }
    }
    game.beat_pulse *= BEAT_DECAY;  // per frame, not scaled by dt
}

// Every pattern whose time has come spawns, in list order, however many fell due this frame.
void spawn_due_obstacles(Game& game, double position) {
    const int band = game.current_band;
    const std::vector<ObstaclePattern>& patterns = game.level_patterns;
    while (game.pattern_index >= 0 &&
           static_cast<std::size_t>(game.pattern_index) < patterns.size() &&
           patterns[game.pattern_index].time_s <= position) {
        const ObstaclePattern& pattern = patterns[game.pattern_index];
        // A wall's y is the centre of its opening.
        const double y = pattern.obs_type == OBSTACLE_WALL
                             ? game_random::uniform(-WALL_GAP_RANGE, WALL_GAP_RANGE)
                             : 0;
        Obstacle obstacle(pattern.obs_type, pattern.x, y, pattern.size_mult, FREQ_COLORS[band]);
        obstacle.speed = band_obstacle_speed(band);
        game.obstacles.push_back(obstacle);
        ++game.pattern_index;
    }
}

// Collision first, so an obstacle that crossed the whole collision window in one long frame
// counts as dodged.
void resolve_encounter(Game& game, Obstacle& obstacle) {
    PlayerShip& ship = *game.player;
    if (obstacle.check_collision(ship.x, ship.y, ship.size_mult)) {
        obstacle.hit = true;
        // While the ship is invulnerable this costs no shield but still bursts and shakes.
        const bool dead = ship.hit();
        spawn_burst(game, HIT_BURST, FREQ_COLORS[game.current_band]);
        // Calm visuals: a hit shakes nothing.
        game.camera_shake = game.calm_visuals() ? 0 : HIT_SHAKE;
        if (dead && game.level_no_fail) {
            ship.shield = 0;  // the level goes on with an empty shield
        } else if (dead) {
            game.game_over = true;
            game.audio->stop_audio();
        }
    } else if (obstacle.z < 0) {
        obstacle.passed = true;
        ship.dodge();
        spawn_burst(game, DODGE_BURST, NEON_GREEN);
    }
}

// Moves every obstacle once; compacts in place, so a removal never skips the next one. A death
// does not cut the pass short.
void move_obstacles(Game& game) {
    std::vector<Obstacle>& obstacles = game.obstacles;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        Obstacle& obstacle = obstacles[i];
        if (!obstacle.update(game.dt)) {
            continue;
        }
        if (game.player && !obstacle.passed && !obstacle.hit) {
            resolve_encounter(game, obstacle);
        }
        if (kept != i) {
            obstacles[kept] = obstacle;
        }
        ++kept;
    }
    obstacles.erase(obstacles.begin() + static_cast<std::ptrdiff_t>(kept), obstacles.end());
}

void decay_camera_shake(Game& game) {
    if (game.camera_shake > 0) {
        game.camera_shake *= SHAKE_DECAY;  // per frame, not scaled by dt
        if (game.camera_shake < SHAKE_STILL) {
            game.camera_shake = 0;
        }
    }
}

void complete_level(Game& game) {
    game.level_complete = true;
    game.audio->stop_audio();
    MenuSystem& menu = *game.menu;
    if (game.player) {
        PlayerShip& ship = *game.player;
        menu.scores[game.current_band] = ship.score;
        menu.completed_levels.insert(game.current_band);
        game._record_run(ship.score);
        // The repair lands on the finished ship; the next level builds a fresh one.
        const CraftRecord& craft = CHARACTERS[menu.selected_character];
        if (craft.special == "auto_repair" && ship.shield < ship.max_shield) {
            ++ship.shield;
        }
    }
    game.state = PlayState::Menu;
    // Set directly: leaving a finished level has no fade.
    menu.state =
        menu.completed_levels.size() >= BAND_COUNT ? MenuState::Results : MenuState::LevelSelect;
}

}  // namespace

void Game::_update_playing() {
    if (game_over || level_complete) {
        return;  // the scene stays frozen
    }
    if (player) {
        player->handle_input(_held_steering());
        player->update(dt);
    }
    update_beat_pulse(*this);
    tunnel.update(dt, beat_pulse);

    // The level clock is the playback position less the player's offset, not the frame clock,
    // unless nothing plays: then the frame sees what was due when it began, and the clock moves
    // on by its dt (in frame units, not seconds).
    const double position = level_on_frame_clock ? level_time : _level_clock(audio->get_position());
    level_time = level_on_frame_clock ? position + dt * MS_PER_FRAME_UNIT / 1000 : position;
    spawn_due_obstacles(*this, position);
    move_obstacles(*this);
    std::erase_if(particles, [this](Particle& particle) { return !particle.update(dt); });
    decay_camera_shake(*this);
    if (position >= level_duration) {
        complete_level(*this);
    }
}

void Game::_draw_play_scene() {
    if (!player) {
        return;
    }
    // The scene stands still behind the pause and game-over screens.
    const bool moving = state == PlayState::Playing && !game_over;
    tunnel.draw_stars(screen);
    tunnel.draw_tunnel(screen, player->x, player->y, moving ? camera_shake : 0);
    for (const Obstacle& obstacle : obstacles) {
        obstacle.draw(screen);
    }
    for (const Particle& particle : particles) {
        particle.draw(screen);
    }
    player->draw(screen, SHIP_GLOW_SCALE * audio->band_energies[current_band], calm_visuals());
    tunnel.draw_beat_pulse(screen);
    tunnel.draw_score_display(screen, player->score, player->combo, FREQ_BANDS_NAMES[current_band]);
    _draw_shield_bar();
    _draw_progress_bar();
    if (game_over) {
        _draw_game_over();
    }
}
