// The output server lost during a level (JACK killed, or held up until it drops the game), and
// the player then dies and retries, as after any level: every later level start must play, through
// whatever output is left, without crashing and without waiting on the lost server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "audio/audio_engine.h"
#include "support/audio_test_signals.h"
#include "support/jack_child.h"

namespace {

using namespace fault_test;
using namespace std::chrono_literals;

// Calls get_position as the frame loop does, for `span`; the position it ends at, in seconds.
double play_for(AudioEngine& engine, std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    double position = 0;
    while (std::chrono::steady_clock::now() < until) {
        position = engine.get_position();
        engine.release_retired_buffers();
        std::this_thread::sleep_for(16ms);
    }
    return position;
}

// The half that runs in a copy of this program, on the server whose process is `server`.
void retry_after_losing(pid_t server) {
    ASSERT_TRUE(HAS_AUDIO_OUTPUT);
    AudioEngine engine;
    engine.duration = 30;
    engine.set_audio_buffer(audio_test::shared(audio_test::tone(44100 * 20, 440, 44100, 0.3)));
    ASSERT_TRUE(engine.play_audio());
    ASSERT_GT(play_for(engine, 1000ms), 0.2) << "the level clock did not start";
    kill(server, SIGKILL);
    play_for(engine, 2000ms);
    for (int retry = 0; retry < 3; ++retry) {
        SCOPED_TRACE("retry " + std::to_string(retry));
        engine.stop_audio();
        engine.set_audio_buffer(audio_test::shared(audio_test::tone(44100 * 20, 660, 44100, 0.3)));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(engine.play_audio());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s)
            << "the start waited on the server";
        EXPECT_TRUE(engine.is_playing);
        EXPECT_GT(play_for(engine, 1500ms), 0.5) << "the level clock did not move";
    }
    engine.stop_audio();
    std::cout << "retries after the loss played\n";
}

TEST(OutputLoss, RetriesAfterTheServerDiedPlayWithoutCrashing) {
    if (std::getenv("VANTORIX_TEST_JACK") == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_JACK is unset: scripts/test.sh provides JACK for this test";
    }
    if (const char* server = std::getenv("VANTORIX_LOST_JACK_PID")) {
        retry_after_losing(static_cast<pid_t>(std::atoi(server)));
        return;
    }
    const std::string name = "vantorix-loss-" + std::to_string(getpid());
    const JackServer server(name, 1024);
    ASSERT_TRUE(server.ready()) << server.log();
    expect_test_passes_in_child("OutputLoss.RetriesAfterTheServerDiedPlayWithoutCrashing",
                                {{"JACK_DEFAULT_SERVER", name},
                                 {"VANTORIX_LOST_JACK_PID", std::to_string(server.pid())},
                                 {"SDL_VIDEODRIVER", "dummy"},
                                 {"SDL_AUDIODRIVER", "dummy"}},
                                "retries after");
}

}  // namespace
