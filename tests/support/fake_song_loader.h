// A fake song loader for the loading task's tests: it records what the Game had published at
// each step and which staged songs it published, can hold the task at a step (of every load, or
// of one source's), and fails or throws where a test asks; and a headless Game that loads
// through it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/loaded_song.h"
#include "shell/game.h"
#include "support/headless_game.h"
#include "support/menu_test_events.h"

// Holds the task at one step until the test lets it go on.
class Gate {
  public:
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void wait_for_arrival() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return arrived_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

// What the Game had published when the task reached a step.
struct Published {
    std::string message;
    double progress;
    bool loading;
    std::size_t pattern_lists;
    std::optional<std::string> title;
};

inline SongDescriptor test_song() {
    SongDescriptor song;
    song.title = "Test Song";
    return song;
}

inline constexpr std::int64_t MIB = 1024 * 1024;

enum class Step { Extract, Download, Generate, HoldReady };

class FakeSongLoader : public SongLoadBackend {
  public:
    explicit FakeSongLoader(Game& game) : game_(game) {}

    void prepare_page_load() override { ++page_loads_prepared; }
    ResolveResult extract_url_info(const std::string& url, LoadControl& control) override {
        return resolve(control, extracted_urls, url);
    }
    AcquireResult download_audio_preview(const std::string& url,
                                         std::optional<std::int64_t> stated_bytes,
                                         LoadControl& control) override {
        stated_bytes_seen = stated_bytes;
        return acquire(control, downloaded_urls, url);
    }
    // A file takes the same steps as a page, told apart by the lists they are recorded in.
    ResolveResult read_file_info(const std::string& path, LoadControl& control) override {
        return resolve(control, read_files, path);
    }
    AcquireResult decode_file(const std::string& path, LoadControl& control) override {
        return acquire(control, decoded_files, path);
    }
    std::vector<ObstaclePattern> generate_obstacle_patterns(LoadedSong& song,
                                                            int band_index) override {
        arrive(Step::Generate, source_of(song));
        if (band_index == throw_at_band) {
            throw std::runtime_error("out of memory in band " + std::to_string(band_index));
        }
        // One pattern whose time tells the band it came from.
        return {ObstaclePattern{band_index + 0.5, OBSTACLE_PILLAR, 0, 1}};
    }
    void hold_ready(std::chrono::milliseconds duration) override {
        held_for = duration;
        arrive(Step::HoldReady);
    }
    void publish_song(std::shared_ptr<LoadedSong> song) override {
        ++songs_published;
        published_sources.push_back(source_of(*song));
        current_song_ = std::move(song);
    }
    // Staged songs no longer held by anything: dropped by a load that failed or was cancelled,
    // or replaced by a newer publication.
    int songs_dropped() const {
        std::lock_guard guard(songs_lock_);
        int dropped = 0;
        for (const StagedSong& staged : staged_songs_) {
            dropped += staged.song.expired() ? 1 : 0;
        }
        return dropped;
    }

    ResolveResult resolve_result = test_song();
    bool extract_throws = false;
    std::optional<ErrorRecord> download_failure;
    double song_seconds = 180;
    std::vector<LoadProgress> progress_reports;
    int throw_at_band = -1;
    std::optional<Step> gated_step;
    // When set, only the load of this address or path stops at gated_step.
    std::optional<std::string> gated_source;
    Gate gate;

    std::vector<Published> published;  // one entry per step reached and report made, in order
    std::vector<std::string> extracted_urls;
    std::vector<std::string> downloaded_urls;
    std::vector<std::string> read_files;
    std::vector<std::string> decoded_files;
    std::chrono::milliseconds held_for{0};
    int songs_published = 0;
    int page_loads_prepared = 0;                    // frame loop
    std::vector<std::string> published_sources;     // the address or path of each published song
    std::optional<std::int64_t> stated_bytes_seen;  // what the last download was given
    LoadControl* control_seen = nullptr;

  private:
    struct StagedSong {
        std::weak_ptr<LoadedSong> song;
        std::string source;
    };

    ResolveResult resolve(LoadControl& control, std::vector<std::string>& seen,
                          const std::string& where) {
        control_seen = &control;
        arrive(Step::Extract, where);
        seen.push_back(where);
        if (extract_throws) {
            throw std::runtime_error("extractor crashed");
        }
        return resolve_result;
    }
    AcquireResult acquire(LoadControl& control, std::vector<std::string>& seen,
                          const std::string& where) {
        arrive(Step::Download, where);
        seen.push_back(where);
        for (const LoadProgress& report : progress_reports) {
            control.on_progress(report);
            record();
        }
        AcquireResult result;
        result.failure = download_failure;
        result.song_seconds = song_seconds;
        if (!download_failure) {
            result.song = std::make_shared<LoadedSong>(nullptr);
            std::lock_guard guard(songs_lock_);
            staged_songs_.push_back({result.song, where});
        }
        return result;
    }
    std::string source_of(const LoadedSong& song) const {
        std::lock_guard guard(songs_lock_);
        for (const StagedSong& staged : staged_songs_) {
            if (staged.song.lock().get() == &song) {
                return staged.source;
            }
        }
        return "";
    }
    void record() {
        std::lock_guard guard(game_.state_lock);
        published.push_back(
            {game_.loading_message, game_.loading_progress, game_.loading,
             game_.obstacle_patterns.size(),
             game_.menu->audio_info ? std::optional(game_.menu->audio_info->title) : std::nullopt});
    }
    void arrive(Step step, const std::string& source = "") {
        record();
        if (gated_step == step && (!gated_source || *gated_source == source)) {
            gate.arrive_and_wait();
        }
    }

    Game& game_;
    mutable std::mutex songs_lock_;
    std::vector<StagedSong> staged_songs_;      // guarded by songs_lock_
    std::shared_ptr<LoadedSong> current_song_;  // what the engine would play
};

// A headless Game whose song loader is the fake, on the address screen.
class GameWithFakeLoader : public HeadlessGame {
  protected:
    void SetUp() override {
        HeadlessGame::SetUp();
        fake = std::make_shared<FakeSongLoader>(*game);
        game->song_loader = fake;
        game->menu->state = MenuState::UrlInput;
    }

    // A failed assertion must not leave the task waiting forever: the Game waits for it.
    void TearDown() override {
        fake->gate.open();
        HeadlessGame::TearDown();
    }

    // A fresh Game and fake for the next row of a table. The old Game goes first: two Games
    // would share SDL, and the old one's shutdown would close it under the new one.
    void start_over() {
        TearDown();
        game.reset();
        SetUp();
    }

    void load_to_the_end(const std::string& url = "https://example.com/song") {
        submit(url);
        game->wait_for_loading_task();
    }

    // A key pressed in a frame, as the frame loop hands it over.
    void press(SDL_Keycode key) {
        std::lock_guard guard(game->state_lock);
        game->handle_event(key_event(key));
    }

    // What an earlier load left: its descriptor and patterns.
    void load_earlier_song() {
        SongDescriptor earlier;
        earlier.title = "Earlier Song";
        game->menu->audio_info = earlier;
        game->obstacle_patterns = {{ObstaclePattern{9, OBSTACLE_BAR, 0, 1}}};
    }

    void expect_earlier_song_kept() {
        ASSERT_TRUE(game->menu->audio_info.has_value());
        EXPECT_EQ(game->menu->audio_info->title, "Earlier Song");
        ASSERT_EQ(game->obstacle_patterns.size(), 1u);
        EXPECT_DOUBLE_EQ(game->obstacle_patterns[0][0].time_s, 9);
        EXPECT_EQ(fake->songs_published, 0);
    }

    std::shared_ptr<FakeSongLoader> fake;
};
