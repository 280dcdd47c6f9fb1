// The frame loop's present step with the picture scaled: the 1280 x 720 canvas shown in a window
// of 1920 x 1080 and of 3840 x 2160 through SDL's software renderer, as on a machine without a
// GPU (SDL's dummy video driver, so only the scaling and copying are measured, not a display
// server). Then a whole band-3 play frame with that present, whose CPU time against the 16.7 ms
// of a frame at 60 fps is the share of a core the frame loop needs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "audio/audio_engine.h"
#include "platform/display/scaled_window.h"
#include "platform/random.h"
#include "profile/profile.h"
#include "shell/game.h"

namespace {

void use_software_rendering() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

void BM_PresentScaled(benchmark::State& state) {
    use_software_rendering();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        ScaledWindow::Options options;
        options.title = "present";
        options.picture_width = WINDOW_WIDTH;
        options.picture_height = WINDOW_HEIGHT;
        options.renderer = "software";
        options.width = static_cast<int>(state.range(0));
        options.height = static_cast<int>(state.range(1));
        ScaledWindow view(options);
        Canvas picture(WINDOW_WIDTH, WINDOW_HEIGHT);
        game_random::seed(3);
        for (int i = 0; i < 200; ++i) {
            picture.fill_circle(
                {game_random::uniform(0, WINDOW_WIDTH), game_random::uniform(0, WINDOW_HEIGHT)},
                game_random::uniform(5, 80), Rgba(FREQ_COLORS[i % 4], 128));
        }
        const std::uint32_t* pixels = picture.pixels();
        for (auto _ : state) {
            view.present(pixels);
        }
        state.SetLabel(view.renderer_name());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK(BM_PresentScaled)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// A band-3 level in flight with 40 obstacles, particles and the beat at full strength: update,
// draw and the scaled present, as one frame of the frame loop.
void BM_PlayFrameScaled(benchmark::State& state) {
    use_software_rendering();
    Game game;
    // Default visuals whatever this computer's player chose, and nothing written back.
    game.profile = std::make_unique<Profile>("", "");
    game.set_calm_visuals(false);
    SDL_SetWindowSize(game.window, static_cast<int>(state.range(0)),
                      static_cast<int>(state.range(1)));
    game.player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game.menu->set_player(game.player);
    game.start_level(3);
    game.dt = 1.0;
    game.audio->set_audio_buffer(std::make_shared<const SampleBuffer>(1, 0.0f));
    game.audio->duration = 10000;
    game.audio->samples_played = 12 * game.audio->sample_rate;
    game.level_duration = 45;
    game_random::seed(11);
    std::vector<Obstacle> obstacles;
    for (int i = 0; i < 40; ++i) {
        const int type = i % 5;
        Obstacle obstacle(type, game_random::uniform(-200, 200), 0, 1.0, FREQ_COLORS[3]);
        obstacle.z = 1990 - i * (1930.0 / 39);
        obstacle.speed = 13.68;
        obstacles.push_back(obstacle);
    }
    // Timed after the engine's check whether yt-dlp runs, whose Python would share the cores.
    has_media_extractor();
    for (auto _ : state) {
        state.PauseTiming();
        game.obstacles = obstacles;
        game.beat_pulse = 1.0;
        state.ResumeTiming();
        game.update();
        game.draw();
    }
    state.SetLabel(game.view->renderer_name());
}

BENCHMARK(BM_PlayFrameScaled)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
