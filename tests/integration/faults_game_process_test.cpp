// Faults met by a whole process: the window closed while a song converts, hostile pages followed
// by a good song and a clean close, and the game killed while a song downloads (the real game
// under the test display, driven like a player, and started again after), yt-dlp missing when the
// game starts, and the JACK server killed during playback (copies of this test program, with their
// own search path or JACK server).
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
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
            // display is not ours. Only once shown: the game sizes its window before showing it,
            // and an unmapped window cannot take the keyboard.
            const subprocess::RunResult found =
                run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                     std::to_string(game.pid()), "--name", "^Vantorix$"});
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

// The yt-dlp and ffmpeg children of a process.
std::vector<pid_t> helpers_of(pid_t parent, const std::string& name = "") {
    std::vector<pid_t> helpers;
    for (const auto& [pid, command] : children_of(parent)) {
        if (name.empty() ? command == "yt-dlp" || command == "ffmpeg" : command == name) {
            helpers.push_back(pid);
        }
    }
    return helpers;
}

bool all_gone(const std::vector<pid_t>& pids) {
    return std::none_of(pids.begin(), pids.end(), process_alive);
}

// Waits until the game's download has begun: yt-dlp's partial file is in its private directory.
bool download_began(const ScratchDirectory& temporary) {
    return eventually(
        [&] {
            const auto directories = private_directories_in(temporary.path().string());
            return !directories.empty() && files_under(directories.front()).size() > 1;
        },
        PATIENCE);
}

// The real game on the test display, with its private directory in a temporary directory of
// the test's own and a search path the test may put fakes on.
class GameOnDisplay {
  public:
    GameOnDisplay(const std::string& display, const std::string& temporary,
                  const std::string& path = std::getenv("PATH"))
        : process_({VANTORIX_BINARY_DIR "/vantorix"}, {{"DISPLAY", display},
                                                       {"SDL_VIDEODRIVER", "x11"},
                                                       {"SDL_AUDIODRIVER", "dummy"},
                                                       {"TMPDIR", temporary},
                                                       {"PATH", path}}) {}

    ChildProgram& process() { return process_; }

    // Finds the window, and from the main menu submits an address on the song address screen.
    // The pauses leave a slow machine time to draw its first frames and to finish the fade.
    void submit(const std::string& address) {
        window_ = find_game_window(process_);
        ASSERT_FALSE(window_.empty()) << "no game window:\n" << process_.log();
        xdotool({"windowfocus", window_});
        std::this_thread::sleep_for(3s);
        click(window_, 640, 355);
        std::this_thread::sleep_for(3s);
        submit_address(window_, address);
    }

    const std::string& window() const { return window_; }

  private:
    ChildProgram process_;
    std::string window_;
};

const char* test_display() {
    return std::getenv("VANTORIX_TEST_DISPLAY");
}

// Closed while ffmpeg converts the song (a stand-in that waits before the real one): the game
// ends with status 0, no yt-dlp or ffmpeg outlives it, and its private directory is gone.
TEST(GameProcessFaults, ClosingTheWindowDuringALoadEndsTheGameAndItsChildren) {
    if (test_display() == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    setenv("DISPLAY", test_display(), 1);
    ScratchDirectory fixtures;
    ScratchDirectory temporary;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    FaultServer server("whole", fixtures.file("song.wav"));
    ASSERT_TRUE(server.ok());
    FakeBin slow_ffmpeg;
    slow_ffmpeg.script("ffmpeg", "sleep 60\nexec " + program_on_path("ffmpeg") + " \"$@\"");

    GameOnDisplay game(test_display(), temporary.path().string(),
                       slow_ffmpeg.path() + ":" + std::getenv("PATH"));
    ASSERT_TRUE(game.process().started());
    game.submit(server.url());
    // ffmpeg starts while yt-dlp still downloads; the download of a short song then ends.
    ASSERT_TRUE(eventually(
        [&] {
            return !helpers_of(game.process().pid(), "ffmpeg").empty() &&
                   helpers_of(game.process().pid(), "yt-dlp").empty();
        },
        PATIENCE))
        << "no ffmpeg started, or the download never ended:\n"
        << game.process().log();
    const std::vector<pid_t> ffmpeg = helpers_of(game.process().pid());
    ASSERT_EQ(private_directories_in(temporary.path().string()).size(), 1u);

    // A second address while the first load runs starts nothing.
    submit_address(game.window(), "http://127.0.0.1:9/second.wav");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(helpers_of(game.process().pid()), ffmpeg);

    const subprocess::RunResult closed =
        run({"/usr/bin/python3", VANTORIX_SOURCE_DIR "/tests/support/send_close_request.py",
             game.window()});
    ASSERT_TRUE(closed.status.succeeded()) << closed.start_error << closed.error_output;
    const std::optional<int> status = game.process().wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value()) << "the game did not end after the close request:\n"
                                    << game.process().log() << hang_report(game.process().pid());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << game.process().log();
    EXPECT_TRUE(eventually([&] { return all_gone(ffmpeg); }, 5s)) << "ffmpeg outlived the game";
    EXPECT_TRUE(private_directories_in(temporary.path().string()).empty());
}

// After a page that never ends and a page whose song is on rtsp://, each ending its load while
// no child of the game holds more than its data limit (sampled), a good song loads in the real
// game, and closing the window ends it with status 0 and no private directory left.
TEST(GameProcessFaults, AfterHostilePagesAGoodSongLoadsAndTheWindowClosesCleanly) {
    if (test_display() == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    setenv("DISPLAY", test_display(), 1);
    ScratchDirectory fixtures;
    ScratchDirectory temporary;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    FaultServer endless("page_endless", fixtures.file("song.wav"));
    FaultServer radio("rtsp_page", fixtures.file("song.wav"));
    FaultServer good("whole", fixtures.file("song.wav"));
    ASSERT_TRUE(endless.ok() && radio.ok() && good.ok());

    GameOnDisplay game(test_display(), temporary.path().string());
    ASSERT_TRUE(game.process().started());
    const pid_t game_pid = game.process().pid();
    std::int64_t peak = 0;
    // yt-dlp runs for the address, and the load ends with every helper it had gone; then at most
    // one yt-dlp waits for the next address. Meanwhile the helpers' memory is sampled.
    const auto load_ends = [&](const std::string& what) {
        std::vector<pid_t> load_helpers;
        const auto sampled_helpers = [&] {
            const std::vector<pid_t> helpers = helpers_of(game_pid);
            for (const pid_t helper : helpers) {
                peak = std::max(peak, resident_bytes(helper));
            }
            return helpers;
        };
        ASSERT_TRUE(eventually(
            [&] {
                load_helpers = sampled_helpers();
                return !load_helpers.empty();
            },
            PATIENCE))
            << "no yt-dlp for " << what << ":\n"
            << game.process().log();
        ASSERT_TRUE(eventually(
            [&] {
                sampled_helpers();
                return all_gone(load_helpers);
            },
            120s))
            << "the load of " << what << " did not end:\n"
            << game.process().log();
        EXPECT_LE(helpers_of(game_pid).size(), 1u) << "after the load of " << what;
    };
    // The failed address stays in the field (200 characters at most): cleared before the next.
    const auto submit_next = [&](const std::string& address) {
        click(game.window(), 640, 360);
        xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
        submit_address(game.window(), address);
    };

    game.submit(endless.url());
    load_ends("the endless page");
    submit_next(radio.url("radio"));
    load_ends("the rtsp page");
    EXPECT_LE(peak, subprocess::CHILD_DATA_LIMIT_BYTES + (128 << 20)) << "peak of a child";

    submit_next(good.url());
    bool loaded = false;
    while (const std::optional<std::string> line = game.process().read_line(PATIENCE)) {
        if (line->rfind("Loaded \"", 0) == 0) {
            loaded = true;
            break;
        }
    }
    ASSERT_TRUE(loaded) << "the good song did not load:\n" << game.process().log();
    ASSERT_TRUE(eventually([&] { return helpers_of(game_pid).empty(); }, PATIENCE));

    const subprocess::RunResult closed =
        run({"/usr/bin/python3", VANTORIX_SOURCE_DIR "/tests/support/send_close_request.py",
             game.window()});
    ASSERT_TRUE(closed.status.succeeded()) << closed.start_error << closed.error_output;
    const std::optional<int> status = game.process().wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value()) << "the game did not end after the close request:\n"
                                    << game.process().log() << hang_report(game_pid);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << game.process().log();
    EXPECT_TRUE(private_directories_in(temporary.path().string()).empty());
}

// Killed while yt-dlp downloads: its children die with it (their parent-death signal), and the
// next start removes the directory it left.
TEST(GameProcessFaults, AKilledGamesChildrenDieWithItAndTheNextStartSweepsItsDirectory) {
    if (test_display() == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    setenv("DISPLAY", test_display(), 1);
    ScratchDirectory fixtures;
    ScratchDirectory temporary;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "30"));
    FaultServer slow("slow", fixtures.file("song.wav"), 100'000);
    ASSERT_TRUE(slow.ok());

    std::vector<pid_t> helpers;
    {
        GameOnDisplay game(test_display(), temporary.path().string());
        ASSERT_TRUE(game.process().started());
        game.submit(slow.url());
        ASSERT_TRUE(download_began(temporary)) << "no download began:\n" << game.process().log();
        helpers = helpers_of(game.process().pid());
        ASSERT_FALSE(helpers.empty());
        kill(game.process().pid(), SIGKILL);
        ASSERT_TRUE(game.process().wait_for_exit(PATIENCE).has_value());
    }
    EXPECT_TRUE(eventually([&] { return all_gone(helpers); }, 2s))
        << "yt-dlp outlived the killed game by two seconds";
    const auto left = private_directories_in(temporary.path().string());
    ASSERT_EQ(left.size(), 1u) << "the killed game left no directory to sweep";

    GameOnDisplay next(test_display(), temporary.path().string());
    ASSERT_TRUE(next.process().started());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(left.front()); }, PATIENCE))
        << next.process().log();
    kill(next.process().pid(), SIGTERM);
    const std::optional<int> status = next.process().wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << next.process().log();
}

// SIGINT, SIGTERM and SIGHUP while a song downloads end the game as closing its window does:
// status 0, its children stopped, its private directory removed.
TEST(GameProcessFaults, EndingSignalsGoThroughCleanup) {
    if (test_display() == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    setenv("DISPLAY", test_display(), 1);
    ScratchDirectory fixtures;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "30"));
    FaultServer slow("slow", fixtures.file("song.wav"), 100'000);
    ASSERT_TRUE(slow.ok());
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal_number));
        ScratchDirectory temporary;
        GameOnDisplay game(test_display(), temporary.path().string());
        ASSERT_TRUE(game.process().started());
        game.submit(slow.url());
        ASSERT_TRUE(download_began(temporary)) << game.process().log();
        const std::vector<pid_t> helpers = helpers_of(game.process().pid());
        kill(game.process().pid(), signal_number);
        const std::optional<int> status = game.process().wait_for_exit(PATIENCE);
        ASSERT_TRUE(status.has_value()) << hang_report(game.process().pid());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << game.process().log();
        EXPECT_NE(
            game.process().read_rest().find("Ending on signal " + std::to_string(signal_number)),
            std::string::npos);
        EXPECT_TRUE(all_gone(helpers));
        EXPECT_TRUE(private_directories_in(temporary.path().string()).empty());
    }
}

// The half that runs in a copy of this program: a game whose frame loop meets a failure while
// a song downloads.
void fail_in_a_frame_while_loading(const std::string& url) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Game game;
    {
        std::lock_guard lock(game.state_lock);
        game.load_song_from_url(url);
        // The failure comes when the fade reaches black, 32 frames on.
        game.menu->on_state_enter = [](MenuState) { throw std::runtime_error("a frame failed"); };
        game.menu->start_transition(MenuState::Credits);
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(game.state_lock);
        return game.loading_message.find("% (") != std::string::npos;
    }));
    std::cout << "downloading" << std::endl;
    game.run();
}

TEST(GameProcessFaults, AFailureEscapingAFrameGoesThroughCleanup) {
    if (const char* url = std::getenv("VANTORIX_FAULT_FAILING_FRAME_URL")) {
        fail_in_a_frame_while_loading(url);
        return;
    }
    ScratchDirectory fixtures;
    ScratchDirectory temporary;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "30"));
    FaultServer slow("slow", fixtures.file("song.wav"), 100'000);
    ASSERT_TRUE(slow.ok());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ChildProgram copy(
        {self, "--gtest_filter=GameProcessFaults.AFailureEscapingAFrameGoesThroughCleanup"},
        {{"VANTORIX_FAULT_FAILING_FRAME_URL", slow.url()}, {"TMPDIR", temporary.path().string()}});
    ASSERT_TRUE(copy.started());
    std::optional<std::string> line;
    while ((line = copy.read_line(PATIENCE)) && *line != "downloading") {
    }
    ASSERT_TRUE(line.has_value()) << copy.log();
    const std::vector<pid_t> helpers = helpers_of(copy.pid());
    ASSERT_FALSE(helpers.empty());
    const std::optional<int> status = copy.wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value()) << copy.log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << copy.log();
    EXPECT_NE(copy.log().find("Vantorix stopped: a frame failed"), std::string::npos) << copy.log();
    EXPECT_TRUE(all_gone(helpers));
    EXPECT_TRUE(private_directories_in(temporary.path().string()).empty());
}

// The half that runs in the copy of this program, on a search path without yt-dlp: yt-dlp is
// found missing, a load says what to install, the player's own file (`song_file`) loads
// all the same, and the rest of the game runs.
void play_without_extractor(const std::string& song_file) {
    ASSERT_FALSE(has_media_extractor());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Game game;
    const auto load = [&game](const std::string& typed) {
        {
            std::lock_guard lock(game.state_lock);
            game.load_song_from_url(typed);
        }
        game.wait_for_loading_task();
        std::lock_guard lock(game.state_lock);
        return game.loading_message;
    };
    EXPECT_EQ(load("https://www.youtube.com/watch?v=dQw4w9WgXcQ"),
              "Error: yt-dlp is not installed. Install it with: sudo apt install yt-dlp");
    EXPECT_EQ(load(song_file), "Ready!");
    EXPECT_EQ(game.audio->song_length(), 88200u);
    std::lock_guard lock(game.state_lock);
    game.player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game.start_level(0);
    game.update();
    game.draw();
    EXPECT_EQ(game.state, PlayState::Playing);
    game.audio->cleanup();
}

TEST(GameProcessFaults, YtDlpMissingAtStartUp) {
    if (const char* song_file = std::getenv("VANTORIX_FAULT_NO_EXTRACTOR")) {
        play_without_extractor(song_file);
        return;
    }
    ScratchDirectory fixtures;
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    FakeBin without_extractor;
    without_extractor.link_real("ffmpeg");
    without_extractor.link_real("ffprobe");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ChildProgram copy({self, "--gtest_filter=GameProcessFaults.YtDlpMissingAtStartUp"},
                      {{"VANTORIX_FAULT_NO_EXTRACTOR", fixtures.file("song.wav")},
                       {"PATH", without_extractor.path()}});
    ASSERT_TRUE(copy.started());
    const std::optional<int> status = copy.wait_for_exit(60s);
    const std::string output = status ? copy.read_rest() : "";
    ASSERT_TRUE(status.has_value()) << copy.log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output << copy.log();
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output << copy.log();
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
