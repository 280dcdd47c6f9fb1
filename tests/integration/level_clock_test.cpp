// The level clock against real outputs: a level played by the real frame loop while PortAudio
// plays into JACK dummy servers of two period sizes (each level in a copy of this program, since
// PortAudio connects to its server when the program starts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "shell/game.h"
#include "support/jack_child.h"

namespace {

using namespace fault_test;

constexpr double SONG_SECONDS = 12;  // a level of 3 s
constexpr int FRAME_LIMIT = 60 * 20;
constexpr int SHOWN_AT_FRAME = 30;  // a frame well inside the level
constexpr double BLOCK = 1024;      // samples PortAudio asks for at a time

// A song with something in every band, so the level's filtered copy is not silence.
SharedSamples chirp_song() {
    auto samples = std::make_shared<SampleBuffer>(static_cast<std::size_t>(SONG_SECONDS * 44100));
    for (std::size_t i = 0; i < samples->size(); ++i) {
        const double t = static_cast<double>(i) / 44100;
        (*samples)[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * (100 + 800 * t) * t));
    }
    return samples;
}

// What the frame loop read from the clock over one level.
struct LevelRun {
    int frames = 0;
    int rises = 0;
    int between_blocks = 0;  // readings that fell between two blocks' boundaries
    int holds = 0;           // the next block was late: the clock waited at its limit
};

// Checks one frame's reading against the one before; the clock stood still only where it had
// caught up with the samples handed over less the latency.
void check_reading(const ClockReading& reading, double level_time, const ClockReading& previous,
                   double previous_time, LevelRun& run) {
    const double limit = static_cast<double>(reading.handed - reading.latency);
    ASSERT_LE(reading.heard, std::max(limit, 0.0) + 1e-6) << "frame " << run.frames;
    if (limit > BLOCK) {
        ASSERT_GE(reading.heard, limit - BLOCK - 1e-6) << "frame " << run.frames;
    }
    const double into_block =
        std::fmod(reading.heard + static_cast<double>(reading.latency), BLOCK);
    run.between_blocks += into_block > 0.5 && into_block < BLOCK - 0.5;
    if (previous.heard <= 0) {
        return;
    }
    if (level_time > previous_time) {
        ++run.rises;
        return;
    }
    ASSERT_DOUBLE_EQ(reading.heard, limit)
        << "the clock stood still at frame " << run.frames << " with more handed over";
    ++run.holds;
}

void check_latency_shown(const Game& game, int period) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "Audio latency: %.1f ms  Offset: +0 ms",
                  1000.0 * period / 44100);
    const std::vector<std::string> lines = game._debug_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), shown), lines.end())
        << "the debug overlay does not show " << shown;
}

// The half that runs in the copy of this program, on the JACK server of `period` samples.
void play_a_level_on(int period) {
    ASSERT_TRUE(HAS_AUDIO_OUTPUT);
    Game game;
    game.audio->set_song_buffer(chirp_song());
    game.audio->duration = SONG_SECONDS;
    game.player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game.menu->set_player(game.player);
    game.start_level(0);
    ASSERT_TRUE(game.audio->is_playing);

    LevelRun run;
    ClockReading previous;
    double previous_time = 0;
    while (game.state == PlayState::Playing && run.frames < FRAME_LIMIT) {
        game.run_frame();
        ++run.frames;
        const ClockReading reading = game.audio->last_clock_reading();
        ASSERT_EQ(reading.latency, period) << "the clock's latency is the server's report";
        if (!game.level_complete) {
            check_reading(reading, game.level_time, previous, previous_time, run);
        }
        if (run.frames == SHOWN_AT_FRAME) {
            check_latency_shown(game, period);
        }
        previous = reading;
        previous_time = game.level_time;
    }
    ASSERT_TRUE(game.level_complete) << "the level did not end within " << run.frames
                                     << " frames; its clock stood at " << game.level_time;
    EXPECT_GE(game.level_time, game.level_duration);
    // A clock that moved in whole blocks would never read between two of them.
    EXPECT_GT(run.between_blocks, run.frames / 2);
    std::cout << "period " << period << ": latency " << 1000.0 * period / 44100 << " ms; "
              << run.frames << " frames, " << run.rises << " rises, " << run.between_blocks
              << " readings between block boundaries, " << run.holds
              << " holds waiting for a late block\n";
}

TEST(LevelClock, FollowsTheHeardPositionOnJackServersOfTwoPeriodSizes) {
    if (std::getenv("VANTORIX_TEST_JACK") == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_JACK is unset: scripts/test.sh provides JACK for this test";
    }
    if (const char* period = std::getenv("VANTORIX_CLOCK_JACK_PERIOD")) {
        play_a_level_on(std::atoi(period));
        return;
    }
    for (const int period : {256, 1024}) {
        SCOPED_TRACE("JACK period " + std::to_string(period));
        const std::string name =
            "vantorix-clock-" + std::to_string(getpid()) + "-" + std::to_string(period);
        const JackServer server(name, period);
        ASSERT_TRUE(server.ready()) << server.log();
        expect_test_passes_in_child(
            "LevelClock.FollowsTheHeardPositionOnJackServersOfTwoPeriodSizes",
            {{"JACK_DEFAULT_SERVER", name},
             {"VANTORIX_CLOCK_JACK_PERIOD", std::to_string(period)},
             {"SDL_VIDEODRIVER", "dummy"},
             {"SDL_AUDIODRIVER", "dummy"}},
            "period ");
    }
}

}  // namespace
