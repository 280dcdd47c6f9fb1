// The real game binary on a real X display (Xvfb, started by scripts/test.sh): it opens exactly
// one window captioned "Vantorix", 1280 x 720 on that display, and a close request from the window
// system ends it with exit status 0. The window is drawn to in software there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/scaled_window.h"
#include "platform/programs/subprocess.h"
#include "support/acquire_fixtures.h"
#include "support/fault_fixtures.h"

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; the test only waits this long when something is broken.
constexpr auto PATIENCE = 30s;
constexpr auto POLL_INTERVAL = 100ms;

subprocess::RunResult run(std::vector<std::string> argv,
                          subprocess::ErrorOutput error_output = subprocess::ErrorOutput::discard) {
    subprocess::Options options;
    options.argv = std::move(argv);
    options.error_output = error_output;
    return subprocess::run_to_completion(options);
}

// The ids of the shown windows captioned exactly "Vantorix", one per output line of xdotool (the
// game sizes its window before it shows it).
std::vector<std::string> vantorix_windows() {
    const subprocess::RunResult found =
        run({"xdotool", "search", "--onlyvisible", "--name", "^Vantorix$"});
    std::vector<std::string> ids;
    std::istringstream lines(found.output);
    for (std::string id; std::getline(lines, id);) {
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    return ids;
}

// "Width: 1280" style fields of xwininfo.
std::map<std::string, std::string> window_info(const std::string& id) {
    const subprocess::RunResult info = run({"xwininfo", "-id", id});
    std::map<std::string, std::string> fields;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const auto name_start = line.find_first_not_of(' ');
        const auto value_start = line.find_first_not_of(' ', colon + 1);
        if (value_start != std::string::npos) {
            fields[line.substr(name_start, colon - name_start)] = line.substr(value_start);
        }
    }
    return fields;
}

TEST(GameWindow, OneWindowCaptionedVantorixThatClosesWithStatusZero) {
    const char* display = std::getenv("VANTORIX_TEST_DISPLAY");
    if (display == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    // xdotool, xwininfo and the close request talk to the test display.
    setenv("DISPLAY", display, 1);

    // No sound card on a test machine: SDL's mixer opens on its dummy driver.
    fault_test::ChildProgram game(
        {VANTORIX_BINARY_DIR "/vantorix"},
        {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(game.started());

    std::vector<std::string> windows;
    const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    while (windows.empty() && std::chrono::steady_clock::now() < give_up) {
        ASSERT_FALSE(game.wait_for_exit(0ms)) << "the game ended early:\n" << game.log();
        std::this_thread::sleep_for(POLL_INTERVAL);
        windows = vantorix_windows();
    }
    ASSERT_EQ(windows.size(), 1u) << game.log();

    // The picture's own size: the first window that fits the test display's 1280 x 1024.
    std::map<std::string, std::string> info = window_info(windows[0]);
    EXPECT_EQ(info["Width"], "1280");
    EXPECT_EQ(info["Height"], "720");
    EXPECT_EQ(info["Map State"], "IsViewable");

    const subprocess::RunResult closed =
        run({"/usr/bin/python3", VANTORIX_SOURCE_DIR "/tests/support/send_close_request.py",
             windows[0]},
            subprocess::ErrorOutput::capture);
    ASSERT_TRUE(closed.status.succeeded()) << closed.start_error << closed.error_output;

    const std::optional<int> status = game.wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value()) << "the game did not end after the close request:\n"
                                    << game.log();
    EXPECT_TRUE(WIFEXITED(*status)) << game.log();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << game.log();
}

// Xvfb has no GPU, so its OpenGL is drawn on the CPU by Mesa: the window is drawn to through
// SDL's software renderer instead, unless a renderer is asked for.
TEST(GameWindow, ADisplayWithoutAGpuIsDrawnToInSoftware) {
    const char* display = std::getenv("VANTORIX_TEST_DISPLAY");
    if (display == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    if (std::getenv("SDL_RENDER_DRIVER") != nullptr) {
        GTEST_SKIP() << "SDL_RENDER_DRIVER asks for a renderer";
    }
    const acquire_test::ScopedEnvironment on_display("DISPLAY", display);
    const acquire_test::ScopedEnvironment on_x11("SDL_VIDEODRIVER", "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ScaledWindow::Options options;
    options.title = "renderer test";
    options.picture_width = 320;
    options.picture_height = 180;
    options.width = 320;
    options.height = 180;
    {
        options.renderer = "opengl";
        std::optional<ScaledWindow> asked;
        try {
            asked.emplace(options);
        } catch (const std::runtime_error& error) {
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
            SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            GTEST_SKIP() << "no OpenGL on the test display: " << error.what();
        }
        EXPECT_EQ(asked->renderer_name(), "opengl");
    }
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    {
        options.renderer.clear();
        ScaledWindow chosen(options);
        EXPECT_EQ(chosen.renderer_name(), "software");
        const std::vector<std::uint32_t> picture(320 * 180, 0xff00ffffu);
        chosen.present(picture.data());
    }
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
