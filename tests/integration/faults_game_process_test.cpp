// Faults met by a whole process: the window closed while a song loads (the real game under the
// test display, driven like a player), and the JACK server killed during playback (a copy of
// this test program on a private JACK server that it kills itself).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_fixtures.h"
#include "support/jack_child.h"

namespace {

using namespace fault_test;
using acquire_test::eventually;

constexpr auto PATIENCE = 30s;

subprocess::RunResult run(std::vector<std::string> argv) {
    subprocess::Options options;
    options.argv = std::move(argv);
    options.error_output = subprocess::ErrorOutput::capture;
    return subprocess::run_to_completion(options);
}

// xdotool on the test display; the test fails when a command fails.
void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const subprocess::RunResult result = run(args);
    EXPECT_TRUE(result.status.succeeded()) << args[1] << ": " << result.error_output;
}

// What a process that should have ended is doing: every thread's stack (through gdb where it is
// installed) and the windows on the display captioned like the game's, with their processes.
std::string hang_report(pid_t pid) {
    const subprocess::RunResult stacks =
        run({"gdb", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt"});
    const subprocess::RunResult windows =
        run({"xdotool", "search", "--name", "^Vantorix$", "getwindowpid", "%@"});
    return "\nthreads of " + std::to_string(pid) + ":\n" + stacks.output + stacks.error_output +
           "\nprocesses of the Vantorix windows:\n" + windows.output + windows.error_output;
}

std::string find_game_window(ChildProgram& game) {
    std::string window;
    eventually(
        [&] {
            if (game.wait_for_exit(0ms)) {
                return true;
            }
            // By process id too (--all: both must match): a window of another game on the same
            // display is not ours.
            const subprocess::RunResult found =
                run({"xdotool", "search", "--all", "--pid", std::to_string(game.pid()), "--name",
                     "^Vantorix$"});
            window = found.output.substr(0, found.output.find('\n'));
            return !window.empty();
        },
        PATIENCE);
    return window;
}

// Moves the pointer onto (x, y) of the window, by way of a neighbouring pixel so that the game
// sees a motion event there, and presses the left button.
void click(const std::string& window, int x, int y) {
    xdotool({"mousemove", "--window", window, std::to_string(x + 1), std::to_string(y), "mousemove",
             "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

// Focuses the address field, types an address and submits it with Return.
void submit_address(const std::string& window, const std::string& address) {
    click(window, 640, 360);
    xdotool({"type", "--delay", "5", "--", address});
    xdotool({"key", "Return"});
}

// The yt-dlp children of a process.
std::vector<pid_t> extractors_of(pid_t parent) {
    std::vector<pid_t> extractors;
    for (const auto& [pid, name] : children_of(parent)) {
        if (name == "yt-dlp") {
            extractors.push_back(pid);
        }
    }
    return extractors;
}

TEST(GameProcessFaults, ClosingTheWindowDuringALoadEndsTheGameAndItsExtractor) {
    const char* display = std::getenv("VANTORIX_TEST_DISPLAY");
    if (display == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    setenv("DISPLAY", display, 1);
    ScratchDirectory fixtures;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    FaultServer silent("hang", fixtures.file("song.wav"));
    ASSERT_TRUE(silent.ok());

    ChildProgram game(
        {VANTORIX_BINARY_DIR "/vantorix"},
        {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(game.started());
    const std::string window = find_game_window(game);
    ASSERT_FALSE(window.empty()) << "no game window:\n" << game.log();

    // Main menu: PLAY (a press clicks the button the pointer last moved onto), then the fade.
    // The pauses leave a slow machine time to draw its first frames and to finish the fade.
    xdotool({"windowfocus", window});
    std::this_thread::sleep_for(3s);
    click(window, 640, 355);
    std::this_thread::sleep_for(3s);
    submit_address(window, silent.url());
    ASSERT_TRUE(eventually([&] { return !extractors_of(game.pid()).empty(); }, PATIENCE))
        << "no extractor started:\n"
        << game.log();
    const std::vector<pid_t> extractor = extractors_of(game.pid());

    // A second address while the first load runs starts nothing.
    submit_address(window, "http://127.0.0.1:9/second.wav");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(extractors_of(game.pid()), extractor);

    const subprocess::RunResult closed = run(
        {"/usr/bin/python3", VANTORIX_SOURCE_DIR "/tests/support/send_close_request.py", window});
    ASSERT_TRUE(closed.status.succeeded()) << closed.start_error << closed.error_output;
    const std::optional<int> status = game.wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value()) << "the game did not end after the close request:\n"
                                    << game.log() << hang_report(game.pid());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << game.log();
    EXPECT_TRUE(eventually([&] { return !process_alive(extractor.front()); }, 5s))
        << "yt-dlp " << extractor.front() << " outlived the game";
}

// The half that runs in the copy of this program: plays ten seconds, kills the JACK server
// meanwhile, then goes on as the frame loop would. Every call must return, and the song goes on.
void play_through_server_loss(pid_t jack_server) {
    ASSERT_TRUE(HAS_AUDIO_OUTPUT) << "PortAudio did not initialise";
    AudioEngine engine;
    engine.set_audio_buffer(std::make_shared<const SampleBuffer>(441000, 0.25f));
    engine.duration = 10.0;
    ASSERT_TRUE(engine.play_audio());
    ASSERT_TRUE(eventually([&] { return engine.get_position() > 0.5; }, 10s))
        << "playback did not start";

    kill(jack_server, SIGKILL);
    const double position_at_loss = engine.get_position();
    for (int frame = 0; frame < 120; ++frame) {
        engine.get_position();
        engine.analyze_fft();
        engine.release_retired_buffers();
        std::this_thread::sleep_for(16ms);
    }
    // The song plays on through the mixer from where the stream stopped.
    const double position_later = engine.get_position();
    std::cout << "position when the server died " << position_at_loss << " s, two seconds later "
              << position_later << " s\n";
    EXPECT_GT(position_later, position_at_loss + 0.5);
    EXPECT_TRUE(engine.is_playing.load());
    engine.pause_audio();
    engine.resume_audio();
    engine.stop_audio();
    EXPECT_FALSE(engine.is_playing.load());
    engine.cleanup();
}

TEST(GameProcessFaults, KillingTheJackServerDuringPlaybackHangsNothing) {
    if (std::getenv("VANTORIX_TEST_JACK") == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_JACK is unset: scripts/test.sh provides JACK for this test";
    }
    if (const char* server = std::getenv("VANTORIX_FAULT_JACK_SERVER_PID")) {
        play_through_server_loss(std::atoi(server));
        return;
    }
    // A server of our own, so the one the other tests share lives on.
    const std::string name = "vantorix-fault-" + std::to_string(getpid());
    const JackServer server(name, 1024);
    ASSERT_TRUE(server.ready()) << server.log();
    expect_test_passes_in_child("GameProcessFaults.KillingTheJackServerDuringPlaybackHangsNothing",
                                {{"JACK_DEFAULT_SERVER", name},
                                 {"VANTORIX_FAULT_JACK_SERVER_PID", std::to_string(server.pid())},
                                 {"SDL_AUDIODRIVER", "dummy"}},
                                "position when");
}

}  // namespace
