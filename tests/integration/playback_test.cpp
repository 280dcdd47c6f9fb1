// Playback through real outputs: PortAudio into the JACK dummy server (which keeps real time), and
// the SDL2_mixer fallback on SDL's dummy driver (real time too), with the mixer opened in stereo as
// the game opens it.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/playback.h"

namespace {

using namespace std::chrono_literals;

SharedSamples seconds_of_sound(double seconds) {
    return std::make_shared<const SampleBuffer>(static_cast<std::size_t>(seconds * 44100), 0.1f);
}

// Polls until `done` holds or `limit` passes; returns whether it held.
template <typename Condition>
bool wait_for(Condition done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void start(AudioEngine& engine, double seconds) {
    engine.set_audio_buffer(seconds_of_sound(seconds));
    engine.duration = seconds;
    ASSERT_TRUE(engine.play_audio());
    ASSERT_TRUE(engine.is_playing);
}

// The position over `span` of wall time, in samples.
std::int64_t advance_over(const AudioEngine& engine, std::chrono::milliseconds span) {
    const std::int64_t before = engine.samples_played;
    std::this_thread::sleep_for(span);
    return engine.samples_played - before;
}

class PortAudioPlaybackTest : public testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VANTORIX_TEST_JACK") == nullptr) {
            GTEST_SKIP() << "VANTORIX_TEST_JACK is unset: scripts/test.sh starts the JACK dummy "
                            "server for this test";
        }
        ASSERT_TRUE(HAS_AUDIO_OUTPUT);
        use_mixer_playback_only(false);
    }
};

TEST_F(PortAudioPlaybackTest, PositionMovesInBlocksAtRealTimeAndPauses) {
    AudioEngine engine;
    start(engine, 5.0);
    const std::int64_t moved = advance_over(engine, 1000ms);
    EXPECT_GT(moved, 44100 / 2);
    EXPECT_LT(moved, 44100 * 3 / 2);
    EXPECT_EQ(engine.samples_played % 1024, 0);

    EXPECT_TRUE(engine.pause_audio());
    std::this_thread::sleep_for(200ms);  // blocks queued before the pause drain
    EXPECT_EQ(advance_over(engine, 300ms), 0);
    EXPECT_FALSE(engine.resume_audio());
    EXPECT_GT(advance_over(engine, 300ms), 0);
    engine.stop_audio();
    EXPECT_FALSE(engine.is_playing);
    engine.stop_audio();
    EXPECT_FALSE(engine.is_playing);
}

TEST_F(PortAudioPlaybackTest, RunningOutClearsPlaying) {
    AudioEngine engine;
    start(engine, 0.3);  // 13,230 samples: 13 blocks, the last one short
    ASSERT_TRUE(wait_for([&] { return !engine.is_playing; }, 3000ms));
    EXPECT_EQ(engine.samples_played, 13 * 1024);
    // The end is heard a latency later, through the silent blocks that follow it.
    EXPECT_TRUE(wait_for([&] { return engine.get_position() == 0.3; }, 1000ms));
    EXPECT_FALSE(engine.pause_audio());
    engine.stop_audio();
}

class MixerPlaybackTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // As the game opens it at start-up: stereo, so the mono song must be converted.
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
        use_mixer_playback_only(true);
    }
    void TearDown() override {
        use_mixer_playback_only(false);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_F(MixerPlaybackTest, PositionFollowsTheChannelAtItsOwnSpeedAndPauses) {
    AudioEngine engine;
    start(engine, 5.0);
    const std::int64_t moved = advance_over(engine, 1000ms);
    EXPECT_GT(moved, 44100 / 2);
    EXPECT_LT(moved, 44100 * 3 / 2);

    EXPECT_TRUE(engine.pause_audio());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(advance_over(engine, 300ms), 0);
    EXPECT_FALSE(engine.resume_audio());
    EXPECT_GT(advance_over(engine, 300ms), 0);
    engine.stop_audio();
    engine.stop_audio();
    EXPECT_FALSE(engine.is_playing);
}

// Read at about 60 frames per second, the fallback's position rises between the mixer's blocks,
// stays a mix buffer behind what the channel has taken, and reaches the end of the sound.
TEST_F(MixerPlaybackTest, PositionIsWhatTheListenerHearsAndRisesBetweenBlocks) {
    AudioEngine engine;
    start(engine, 1.0);
    ClockReading previous;
    int rises_between_blocks = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (engine.get_position() < 1.0 && std::chrono::steady_clock::now() < deadline) {
        const ClockReading reading = engine.last_clock_reading();
        if (reading.handed > 0) {
            EXPECT_EQ(reading.latency, 1024) << "the mixer's buffer, as the game opens it";
        }
        EXPECT_LE(reading.heard, static_cast<double>(reading.handed - reading.latency) + 1e-6);
        rises_between_blocks += reading.handed == previous.handed && reading.heard > previous.heard;
        previous = reading;
        std::this_thread::sleep_for(16ms);
    }
    EXPECT_DOUBLE_EQ(engine.get_position(), 1.0);
    EXPECT_GT(rises_between_blocks, 5);
    engine.stop_audio();
}

TEST_F(MixerPlaybackTest, EndOfTheSoundJumpsToTheFullLength) {
    AudioEngine engine;
    start(engine, 0.3);
    ASSERT_TRUE(wait_for([&] { return engine.samples_played == 13230; }, 3000ms));
    EXPECT_TRUE(engine.is_playing);  // the fallback keeps it set until stop_audio
    engine.stop_audio();
    EXPECT_FALSE(engine.is_playing);
}

}  // namespace
