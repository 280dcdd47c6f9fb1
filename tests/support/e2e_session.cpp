// GameSession and ServedSong: the game process, its window, the served song and the artifacts.
#include "support/e2e_session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "support/file_text.h"

namespace e2e {

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(200);
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(60);
// Applied after the ALSA lines are dropped, so they use up none of it.
constexpr std::size_t CONSOLE_TAIL_CHARS = 3000;

// An unset variable and an empty one both become "", since a std::string must not be built from a
// null pointer.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

}  // namespace

std::optional<TestServers> test_servers() {
    TestServers servers{environment_value("VANTORIX_TEST_DISPLAY"),
                        environment_value("VANTORIX_TEST_HTTP_ROOT"),
                        environment_value("VANTORIX_TEST_HTTP_URL")};
    // The JACK variable is only required to be set and is not handed on; a journey needs all four.
    if (servers.display.empty() || servers.http_root.empty() || servers.http_url.empty() ||
        environment_value("VANTORIX_TEST_JACK").empty()) {
        return std::nullopt;
    }
    return servers;
}

// The URL uses directory_.name(), so directory_ must stay declared before base_url_ in the class:
// members are initialised in declaration order.
ServedSong::ServedSong(const TestServers& servers)
    : directory_(servers.http_root, "e2e-song"),
      base_url_(servers.http_url + "/" + directory_.name()) {
    if (!directory_.ok()) {
        throw JourneyFailure("cannot make a directory in " + servers.http_root);
    }
    // One tone inside each band (bass, mid, high-mid, treble), pulsing four times a second, in
    // both channels; half-sine fades so the ends do not click.
    const std::string song = directory_.file("song.ogg");
    // One output channel as a sum of the four tones, each at volume 0.2, so the peak is at most
    // 0.8 and cannot clip. Passing it twice to remix gives two identical channels.
    const std::string mix = "1v0.2,2v0.2,3v0.2,4v0.2";
    // The first rate and channel count describe the null input, with one channel per sine; the
    // second pair describes the output file. The effects run in the order given, so the tones
    // pulse before they are mixed and the mix is faded last.
    const ProgramResult made =
        run_program({"sox", "-r",   "48000", "-c",   "4",     "-n",      "-r",   "48000", "-c",
                     "2",   "-C",   "3",     song,   "synth", "24",      "sine", "110",   "sine",
                     "700", "sine", "3500",  "sine", "11000", "tremolo", "4",    "60",    "remix",
                     mix,   mix,    "fade",  "h",    "0.05",  "24",      "0.05"});
    if (!made.succeeded() || !std::filesystem::exists(song)) {
        throw JourneyFailure("sox could not make the song " + song);
    }
}

std::string ServedSong::url() const {
    return base_url_ + "/song.ogg";
}

std::string ServedSong::missing_url() const {
    return base_url_ + "/no-such-song.ogg";
}

std::string ServedSong::write_file(const std::string& name, const std::string& contents) const {
    const std::string path = directory_.file(name);
    // The temporary stream is closed at the end of this statement, so the contents are written out
    // before the path is returned.
    std::ofstream(path) << contents;
    return path;
}

// When this constructor throws, the destructor's body does not run: the artifacts stay on disk,
// and only the members already built are destroyed.
GameSession::GameSession(const TestServers& servers, const std::string& name,
                         const std::string& binary)
    : artifacts_(std::filesystem::path(VANTORIX_BINARY_DIR) / "e2e-artifacts" / name),
      temporary_directory_(std::filesystem::temp_directory_path(), "vantorix-e2e-tmp") {
    if (!temporary_directory_.ok()) {
        throw JourneyFailure("cannot make the game's temporary directory");
    }
    std::error_code ignored;
    // Leftovers of an earlier run under the same name must not mix with the new ones. An error
    // here is ignored, but create_directories throws when it fails.
    std::filesystem::remove_all(artifacts_, ignored);
    std::filesystem::create_directories(artifacts_);
    // The mixer the game opens at start-up needs a sound card, which the test machine lacks:
    // SDL's dummy audio driver keeps real time. Playback goes through PortAudio into JACK.
    game_ = ChildProgram::start({binary},
                                {{"DISPLAY", servers.display},
                                 {"TMPDIR", temporary_directory_.path().string()},
                                 {"SDL_VIDEODRIVER", "x11"},
                                 {"SDL_AUDIODRIVER", "dummy"}},
                                (artifacts_ / "console.txt").string());
    if (!game_) {
        fail("the game could not be started", "");
    }
    // The window is looked up by the game's process id, so this can only follow a successful
    // start.
    window_ = GameWindow::find(servers.display, game_->pid(), WINDOW_TIMEOUT);
    if (!window_) {
        fail("the game's window did not appear", "");
    }
}

// Keys are released while the window can still take the request, and the game is killed before its
// files are touched. The members go afterwards in reverse order, so temporary_directory_ outlives
// game_ and window_.
GameSession::~GameSession() {
    if (window_) {
        release_all();
    }
    if (game_) {
        game_->kill();
    }
    // A failure may still be on its way up as an exception: gtest records it only later.
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0) {
        // Also in the log itself: a CI run's artifacts may be gone, and a crash's backtrace is
        // in the console.
        std::cout << "e2e: screenshots and the game's console kept in " << artifacts_.string()
                  << "\ne2e: the game's console:\n"
                  << console_tail() << std::endl;
    } else {
        std::error_code ignored;
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::filesystem::remove_all(artifacts_, ignored);
    }
}

std::string GameSession::step_screenshot_path(const std::string& step) {
    char prefix[16];
    // Counting starts at 001, and the zero padding makes the files sort in the order of the steps.
    std::snprintf(prefix, sizeof prefix, "%03d_", ++screenshot_count_);
    std::string file_name = prefix + step;
    for (char& c : file_name) {
        // The cast is needed because isalnum is undefined for negative char values. As the third
        // step, "level select (2)" becomes "003_level_select__2_".
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        c = plain ? c : '_';
    }
    return (artifacts_ / (file_name + ".png")).string();
}

std::pair<std::size_t, Screenshot> GameSession::wait_for_any(const std::vector<ScreenCheck>& checks,
                                                             std::chrono::seconds timeout) {
    std::string wanted;
    for (const ScreenCheck& check : checks) {
        wanted += (wanted.empty() ? "" : " or ") + check.name;
    }
    // Needs at least one check, as front() of an empty vector is undefined. All polls write to
    // this one path, named after the first check even when another one matches.
    const std::string path = step_screenshot_path(checks.front().name);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string problems = "no screenshot could be taken";
    while (true) {
        const auto poll_start = std::chrono::steady_clock::now();
        if (auto shot = window_->screenshot(path)) {
            // Cleared only once a new screenshot exists, so after a failed attempt the message
            // still describes the last one that was taken.
            problems.clear();
            for (std::size_t i = 0; i < checks.size(); ++i) {
                const std::string problem = checks[i].problem(*shot);
                if (problem.empty()) {
                    // The first matching check wins, so the order of the checks matters when a
                    // screenshot satisfies several.
                    return {i, std::move(*shot)};
                }
                problems += "\n    " + checks[i].name + ": " + problem;
            }
        }
        // Tested after the screenshot, so a screen that did show is still returned if the game
        // ends right after it.
        if (!game_->running()) {
            fail("the game ended while waiting for " + wanted, path);
        }
        // Tested at the end of a round, so even a timeout of zero gets one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            fail(wanted + " did not show within " + std::to_string(timeout.count()) +
                     " s; the last screenshot lacks:" + problems,
                 path);
        }
        // The interval counts from the start of the round: a round of 150 ms sleeps another 50 ms,
        // and one longer than 200 ms does not sleep.
        std::this_thread::sleep_until(poll_start + POLL_INTERVAL);
    }
}

Screenshot GameSession::wait_for(const ScreenCheck& check, std::chrono::seconds timeout) {
    return wait_for_any({check}, timeout).second;
}

Screenshot GameSession::screenshot(const std::string& step) {
    const std::string path = step_screenshot_path(step);
    auto shot = window_->screenshot(path);
    if (!shot) {
        fail("no screenshot of the game's window could be taken", path);
    }
    return std::move(*shot);
}

void GameSession::hold(const std::vector<std::string>& keys) {
    window_->hold(keys);
    // A set, so a key held twice is released once.
    held_keys_.insert(keys.begin(), keys.end());
}

void GameSession::release_all() {
    // With nothing held no request goes to the window, so close_and_wait and the destructor can
    // both call this.
    if (!held_keys_.empty()) {
        window_->release({held_keys_.begin(), held_keys_.end()});
        held_keys_.clear();
    }
}

std::vector<std::string> GameSession::temporary_files() const {
    std::vector<std::string> files;
    std::error_code error;
    // If the directory cannot be opened, the error code leaves an end iterator and the list is
    // empty. Subdirectories appear as entries of their own.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(temporary_directory_.path(), error)) {
        files.push_back(
            std::filesystem::relative(entry.path(), temporary_directory_.path()).string());
    }
    return files;
}

std::string GameSession::console() const {
    return file_text(artifacts_ / "console.txt");
}

int GameSession::close_and_wait(std::chrono::seconds timeout) {
    // Done first, because the window may be gone once the close request is sent.
    release_all();
    if (!window_->request_close()) {
        fail("the close request could not be sent to the window", "");
    }
    const std::optional<int> exit_code = game_->wait_for_exit(timeout);
    if (!exit_code) {
        fail("the game did not end within " + std::to_string(timeout.count()) +
                 " s of the close request",
             "");
    }
    return *exit_code;
}

std::string GameSession::console_tail() const {
    // ALSA's complaints about the missing sound card say nothing about the journey.
    std::string console_text;
    std::istringstream lines(console());
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 tests only the start of the line, so a line that
        // mentions the text further on is kept.
        if (line.rfind("ALSA lib ", 0) != 0) {
            console_text += line + "\n";
        }
    }
    if (console_text.size() > CONSOLE_TAIL_CHARS) {
        // Keeps the end, where the latest output is; the dots mark the cut.
        console_text = "..." + console_text.substr(console_text.size() - CONSOLE_TAIL_CHARS);
    }
    return console_text;
}

// Reads the console at the moment of the failure, so the exception carries it even if the files
// are removed later. An empty path leaves out the screenshot line.
void GameSession::fail(const std::string& what, const std::string& screenshot_path) const {
    throw JourneyFailure(
        what + (screenshot_path.empty() ? "" : "\n  screenshot: " + screenshot_path) +
        "\n  artifacts: " + artifacts_.string() + "\n  game console:\n" + console_tail());
}

}  // namespace e2e
