// One run of the real game for the journey: the test servers' settings, a song served over the
// loopback HTTP server, the game started on the test display with a private TMPDIR and its
// console in a file, and waits that poll screenshots until a screen shows. Every screenshot is
// kept in an artifacts directory under the build directory, which is removed only when the
// test passed. A failed wait throws JourneyFailure with what was missing and where to look.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/e2e_programs.h"
#include "support/e2e_screens.h"
#include "support/e2e_window.h"
#include "support/scratch_directory.h"

namespace e2e {

struct JourneyFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The servers scripts/test.sh starts; nothing when a variable is unset.
struct TestServers {
    std::string display;
    std::string http_root;
    std::string http_url;
};
std::optional<TestServers> test_servers();

// A song generated for the run: about 24 s of stereo Ogg Vorbis at 48 kHz with a tone in each
// of the four bands, served over the loopback HTTP server from a directory of its own.
class ServedSong {
  public:
    // Makes the song with sox; throws JourneyFailure when it cannot.
    explicit ServedSong(const TestServers& servers);
    ServedSong(const ServedSong&) = delete;
    ServedSong& operator=(const ServedSong&) = delete;

    std::string url() const;
    // An address the server answers with 404.
    std::string missing_url() const;
    // Writes a file next to the song; returns its path.
    std::string write_file(const std::string& name, const std::string& contents) const;

  private:
    ScratchDirectory directory_;
    std::string base_url_;
};

class GameSession {
  public:
    // Starts the game (this build's, or `binary`) on the servers' display; its artifacts go to
    // build/e2e-artifacts/`name`.
    GameSession(const TestServers& servers, const std::string& name,
                const std::string& binary = std::string(VANTORIX_BINARY_DIR) + "/vantorix");
    // Kills the game if it still runs, releases held keys, removes the private TMPDIR, and
    // removes the artifacts unless the test failed (then prints where they are, and the
    // console's tail).
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    const GameWindow& window() const { return *window_; }
    // Polls screenshots (about every 200 ms) until one of `checks` shows; returns its index and
    // the screenshot. Throws JourneyFailure at the timeout or when the game has exited.
    std::pair<std::size_t, Screenshot> wait_for_any(const std::vector<ScreenCheck>& checks,
                                                    std::chrono::seconds timeout);
    Screenshot wait_for(const ScreenCheck& check, std::chrono::seconds timeout);
    // A screenshot now, kept under `step`; throws when none can be taken.
    Screenshot screenshot(const std::string& step);

    // Holds keys until released (or the session ends).
    void hold(const std::vector<std::string>& keys);
    void release_all();

    // The files in the game's private TMPDIR (names relative to it), recursively.
    std::vector<std::string> temporary_files() const;
    // The game's console (standard output and error) so far.
    std::string console() const;
    // Its last few thousand characters, without the sound card's noise.
    std::string console_tail() const;
    // Closes the window as a player does; the game's exit code (throws when it does not end).
    int close_and_wait(std::chrono::seconds timeout);
    // Throws JourneyFailure with `what`, the screenshot to look at and the game's console.
    [[noreturn]] void fail(const std::string& what, const std::string& screenshot_path) const;

  private:
    // A new numbered file name in the artifacts for the step; polls of one wait share it.
    std::string step_screenshot_path(const std::string& step);

    std::filesystem::path artifacts_;
    ScratchDirectory temporary_directory_;
    std::optional<ChildProgram> game_;
    std::optional<GameWindow> window_;
    std::set<std::string> held_keys_;
    int screenshot_count_ = 0;
};

}  // namespace e2e
