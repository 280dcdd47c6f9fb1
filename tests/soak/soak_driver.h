// The soak's driver: a headless game (SDL's dummy video) whose real frame loop plays levels with
// real output (PortAudio into the test JACK server, else the mixer), put through the steps a
// player repeats, each followed by checks of what the player would then see.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "shell/game.h"
#include "support/scratch_directory.h"

namespace soak {

// What the soak did, for its summary.
struct Tally {
    std::array<int, 4> rounds{};  // level starts per band, retries included
    int retries = 0;
    int completed = 0;
    int pauses = 0;
    int quits = 0;
    int page_loads = 0;
    int file_loads = 0;
    int cancelled_loads = 0;
};

// Resident memory of this process, in bytes.
std::int64_t resident_bytes();

class Driver {
  public:
    // Songs go to `songs`; page loads are served from `http_root` at `http_url` when both are
    // set (else only files load). The game's private directory goes to `temporary`.
    Driver(const ScratchDirectory& songs, const ScratchDirectory& temporary,
           std::optional<std::string> http_root, std::optional<std::string> http_url);
    ~Driver();

    // Loads the first song from the main menu; false (with a test failure) when it does not.
    bool load_first_song();
    // One step chosen by `random` among those that fit where the game is.
    void random_step(std::mt19937& random);
    // Leaves any level, waits for any load; then the checks that nothing leaked but memory.
    void finish();

    Game& game() { return *game_; }
    const Tally& tally() const { return tally_; }
    // The step being run, for failure messages.
    const std::string& step() const { return step_; }

  private:
    // Steps in a level.
    void play_with_steering(std::mt19937& random);
    void die_and_retry(bool steering_held);
    void pause_and_resume();
    void quit_to_menu();
    void run_to_the_end();
    // The obstacles emptied the shield during an earlier step: Return, as a player would.
    void retry_after_a_hit();
    void load_while_playing(bool page, bool cancel, std::mt19937& random);
    // Step from the menu.
    void start_level(int band);

    void run_frames(int count);
    // Runs frames until `done` holds or `seconds` have passed; whether it held.
    bool run_until(const std::function<bool()>& done, double seconds);
    // Runs at most `frames` frames until `done` holds; whether it held.
    bool run_frames_until(const std::function<bool()>& done, int frames);
    void press(SDL_Keycode key);
    void hold(SDL_Scancode key, bool held);
    // The checks of a level that plays: its band, ship, clock and sound.
    void check_playing(const char* after);
    void check_in_menu(const char* after);
    bool in_level() const { return game_->state != PlayState::Menu; }
    double song_seconds() const;
    // Whether a load runs, read under the lock the loading task writes it under.
    bool loading() const;
    // The playback's state, for failure messages.
    std::string describe_audio() const;

    std::unique_ptr<Game> game_;
    std::string song_a_;
    std::string song_b_;
    bool next_is_a_ = false;
    std::optional<std::string> page_url_a_;
    std::optional<std::string> page_url_b_;
    Tally tally_;
    std::string step_;
};

}  // namespace soak
