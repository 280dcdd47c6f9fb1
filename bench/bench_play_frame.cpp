// One whole frame of play at 1280 x 720: the update and the drawing of a band-3 level with 40
// obstacles of every type in flight (10 of them grids of 25 dots), 150 particles, the ship, the
// beat rings of a fading beat, the score display, the shield and progress bars and the debug
// overlay, presented to a (dummy) window. The scene is restored before every frame, outside the
// timed part, so each iteration draws the same picture but for the beat's brightness. Once per
// kernel copy and number of drawing threads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "audio/audio_engine.h"
#include "canvas_variants.h"
#include "platform/random.h"
#include "profile/profile.h"
#include "shell/game.h"

namespace {

// The obstacle types in spawn order: 10 grids, 8 walls, 8 pillars, 7 bars, 7 slabs.
int obstacle_type(int i) {
    if (i % 4 == 0) {
        return OBSTACLE_GRID;
    }
    constexpr int OTHERS[] = {OBSTACLE_WALL, OBSTACLE_PILLAR, OBSTACLE_BAR, OBSTACLE_DIAGONAL};
    return OTHERS[(i / 4 + i % 4) % 4];
}

struct PlayScene {
    std::vector<Obstacle> obstacles;
    std::vector<Particle> particles;
    PlayerShip ship{CHARACTERS[0]};
};

// Obstacles spread from depth 1990 down to 60 (outside the collision window even after one
// frame at band-3 speed), nearest last, as spawn order has them.
PlayScene make_scene() {
    game_random::seed(11);
    PlayScene scene;
    constexpr int OBSTACLES = 40;
    for (int i = 0; i < OBSTACLES; ++i) {
        const int type = obstacle_type(i);
        const double x = game_random::uniform(-200, 200);
        const double y = type == OBSTACLE_WALL ? game_random::uniform(-80, 80) : 0;
        Obstacle obstacle(type, x, y, game_random::uniform(0.6, 1.4), FREQ_COLORS[3]);
        obstacle.z = 1990 - i * (1930.0 / (OBSTACLES - 1));
        obstacle.speed = 13.68;
        scene.obstacles.push_back(obstacle);
    }
    for (int i = 0; i < 150; ++i) {
        scene.particles.emplace_back(
            game_random::uniform(0, WINDOW_WIDTH), game_random::uniform(0, WINDOW_HEIGHT),
            i % 2 ? NEON_GREEN : FREQ_COLORS[3], 5, 20, game_random::uniform(2, 4));
    }
    scene.ship.x = scene.ship.target_x = 40;
    scene.ship.y = scene.ship.target_y = -15;
    scene.ship.combo = 4;
    scene.ship.score = 1230;
    return scene;
}

// A beat fading from full brightness, as on most frames of play: the brightness falls by 1/30
// a frame, so every frame's beat rings differ from the last one's and their image is built
// anew, as in the game. Frames alternate between two such steps.
void restore(Game& game, const PlayScene& scene, bool odd_frame) {
    game.obstacles = scene.obstacles;
    game.particles = scene.particles;
    *game.player = scene.ship;
    game.pattern_index = 0;
    game.beat_pulse = 0;
    game.tunnel.beat_brightness = odd_frame ? 1.0 - 1.0 / 30 : 1.0;
    game.camera_shake = 4;
}

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

void BM_PlayFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Game game;
    // Default visuals whatever this computer's player chose, nothing written back, and the
    // window at the picture's size, as the game opens it on a screen that has room.
    game.profile = std::make_unique<Profile>("", "");
    game.set_calm_visuals(false);
    SDL_SetWindowSize(game.window, WINDOW_WIDTH, WINDOW_HEIGHT);
    game.menu->selected_character = 0;
    game.player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game.menu->set_player(game.player);
    game.start_level(3);
    game.show_debug = true;
    game.dt = 1.0;
    // A position 12 s into a long level, so the progress bar shows.
    game.audio->set_audio_buffer(std::make_shared<const SampleBuffer>(1, 0.0f));
    game.audio->duration = 10000;
    game.audio->samples_played = 12 * game.audio->sample_rate;
    game.level_duration = 45;
    const PlayScene scene = make_scene();
    // The engine's check whether yt-dlp runs starts Python on the other core; in play it has
    // long finished, so the frames are timed after its answer.
    has_media_extractor();

    bool odd_frame = false;
    for (auto _ : state) {
        state.PauseTiming();
        restore(game, scene, odd_frame);
        odd_frame = !odd_frame;
        state.ResumeTiming();
        game.update();
        game.draw();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(cpu_model());
}

const bool play_registered = [] {
    bench_canvas::register_variants("BM_PlayFrame", BM_PlayFrame, 2.0);
    return true;
}();

}  // namespace
