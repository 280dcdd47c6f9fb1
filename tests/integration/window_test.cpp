// The real game binary on a real X display (Xvfb, started by scripts/test.sh): it opens exactly
// one fixed 1280 x 720 window captioned "Vantorix", and a close request from the window system
// ends it with exit status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/subprocess.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; the test only waits this long when something is broken.
constexpr auto PATIENCE = 30s;
constexpr auto POLL_INTERVAL = 100ms;

// The game, started with its output in a private log file; killed if the test leaves it running.
class GameProcess {
  public:
    GameProcess(const std::string& binary, const std::map<std::string, std::string>& overrides) {
        char log_template[] = "/tmp/vantorix-window-test-XXXXXX";
        log_fd_ = mkstemp(log_template);
        log_path_ = log_template;

        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (!overrides.count(variable.substr(0, variable.find('=')))) {
                environment.push_back(variable);
            }
        }
        for (const auto& [name, value] : overrides) {
            environment.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, log_fd_, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log_fd_, STDERR_FILENO);
        // The game starts as from a desktop: no signal blocked or ignored by the test runner.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t no_signals;
        sigset_t all_signals;
        sigemptyset(&no_signals);
        sigfillset(&all_signals);
        posix_spawnattr_setsigmask(&attributes, &no_signals);
        posix_spawnattr_setsigdefault(&attributes, &all_signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string program = binary;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    ~GameProcess() {
        if (pid_ > 0 && !exit_status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(log_fd_);
        unlink(log_path_.c_str());
    }

    bool started() const { return pid_ > 0; }

    // The wait status once the game has ended, polling until `patience` has passed.
    std::optional<int> wait_for_exit(std::chrono::milliseconds patience) {
        const auto give_up = std::chrono::steady_clock::now() + patience;
        while (!exit_status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_status_ = status;
            } else if (std::chrono::steady_clock::now() >= give_up) {
                break;
            } else {
                std::this_thread::sleep_for(POLL_INTERVAL);
            }
        }
        return exit_status_;
    }

    std::string log() const {
        std::ifstream file(log_path_);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

  private:
    pid_t pid_ = -1;
    int log_fd_ = -1;
    std::string log_path_;
    std::optional<int> exit_status_;
};

subprocess::RunResult run(std::vector<std::string> argv,
                          subprocess::ErrorOutput error_output = subprocess::ErrorOutput::discard) {
    subprocess::Options options;
    options.argv = std::move(argv);
    options.error_output = error_output;
    return subprocess::run_to_completion(options);
}

// The ids of the windows captioned exactly "Vantorix", one per output line of xdotool.
std::vector<std::string> vantorix_windows() {
    const subprocess::RunResult found = run({"xdotool", "search", "--name", "^Vantorix$"});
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

TEST(GameWindow, OneFixedWindowCaptionedVantorixThatClosesWithStatusZero) {
    const char* display = std::getenv("VANTORIX_TEST_DISPLAY");
    if (display == nullptr) {
        GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is unset: scripts/test.sh starts Xvfb for this test";
    }
    // xdotool, xwininfo and the close request talk to the test display.
    setenv("DISPLAY", display, 1);

    // No sound card on a test machine: SDL's mixer opens on its dummy driver.
    GameProcess game(
        VANTORIX_BINARY_DIR "/vantorix",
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

    std::map<std::string, std::string> info = window_info(windows[0]);
    EXPECT_EQ(info["Width"], "1280");
    EXPECT_EQ(info["Height"], "720");
    EXPECT_EQ(info["Map State"], "IsViewable");

    const subprocess::RunResult closed =
        run({"/usr/bin/python3", VANTORIX_SOURCE_DIR "/tests/integration/send_close_request.py",
             windows[0]},
            subprocess::ErrorOutput::capture);
    ASSERT_TRUE(closed.status.succeeded()) << closed.start_error << closed.error_output;

    const std::optional<int> status = game.wait_for_exit(PATIENCE);
    ASSERT_TRUE(status.has_value()) << "the game did not end after the close request:\n"
                                    << game.log();
    EXPECT_TRUE(WIFEXITED(*status)) << game.log();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << game.log();
}

}  // namespace
