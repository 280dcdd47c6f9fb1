// The song loading task against a fake backend: what each step publishes, the download's
// progress, every failure ending, the player's cancel, a second submit, the hand-over to pilot
// select, the load's console line, and the loading overlay's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/game.h"
#include "support/menu_test_events.h"

namespace {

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

SongDescriptor test_song() {
    SongDescriptor song;
    song.title = "Test Song";
    return song;
}

constexpr std::int64_t MIB = 1024 * 1024;

enum class Step { Extract, Download, Generate, HoldReady };

class FakeSongLoader : public SongLoadBackend {
  public:
    explicit FakeSongLoader(Game& game) : game_(game) {}

    ResolveResult extract_url_info(const std::string& url, LoadControl& control) override {
        return resolve(control, extracted_urls, url);
    }
    AcquireResult download_audio_preview(const std::string& url, LoadControl& control) override {
        return acquire(control, downloaded_urls, url);
    }
    // A file takes the same steps as a page, told apart by the lists they are recorded in.
    ResolveResult read_file_info(const std::string& path, LoadControl& control) override {
        return resolve(control, read_files, path);
    }
    AcquireResult decode_file(const std::string& path, LoadControl& control) override {
        return acquire(control, decoded_files, path);
    }
    std::vector<ObstaclePattern> generate_obstacle_patterns(int band_index) override {
        arrive(Step::Generate);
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
    void publish_staged_song() override { ++songs_published; }
    void discard_staged_song() override { ++songs_discarded; }

    ResolveResult resolve_result = test_song();
    bool extract_throws = false;
    std::optional<ErrorRecord> download_failure;
    double song_seconds = 180;
    std::vector<LoadProgress> progress_reports;
    int throw_at_band = -1;
    std::optional<Step> gated_step;
    Gate gate;

    std::vector<Published> published;  // one entry per step reached and report made, in order
    std::vector<std::string> extracted_urls;
    std::vector<std::string> downloaded_urls;
    std::vector<std::string> read_files;
    std::vector<std::string> decoded_files;
    std::chrono::milliseconds held_for{0};
    int songs_published = 0;
    int songs_discarded = 0;
    LoadControl* control_seen = nullptr;

  private:
    ResolveResult resolve(LoadControl& control, std::vector<std::string>& seen,
                          const std::string& where) {
        control_seen = &control;
        arrive(Step::Extract);
        seen.push_back(where);
        if (extract_throws) {
            throw std::runtime_error("extractor crashed");
        }
        return resolve_result;
    }
    AcquireResult acquire(LoadControl& control, std::vector<std::string>& seen,
                          const std::string& where) {
        arrive(Step::Download);
        seen.push_back(where);
        for (const LoadProgress& report : progress_reports) {
            control.on_progress(report);
            record();
        }
        AcquireResult result;
        result.failure = download_failure;
        result.song_seconds = song_seconds;
        return result;
    }
    void record() {
        std::lock_guard guard(game_.state_lock);
        published.push_back(
            {game_.loading_message, game_.loading_progress, game_.loading,
             game_.obstacle_patterns.size(),
             game_.menu->audio_info ? std::optional(game_.menu->audio_info->title) : std::nullopt});
    }
    void arrive(Step step) {
        record();
        if (gated_step == step) {
            gate.arrive_and_wait();
        }
    }

    Game& game_;
};

class LoadingTask : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        game = std::make_unique<Game>();
        fake = std::make_shared<FakeSongLoader>(*game);
        game->song_loader = fake;
        game->menu->state = MenuState::UrlInput;
    }

    // A failed assertion must not leave the task waiting forever: the Game waits for it.
    void TearDown() override { fake->gate.open(); }

    // A fresh Game and fake for the next row of a table. The old Game goes first: two Games
    // would share SDL, and the old one's shutdown would close it under the new one.
    void start_over() {
        TearDown();
        game.reset();
        SetUp();
    }

    // As the menu calls it: on the frame loop, inside the frame's hold of state_lock.
    void submit(const std::string& url) {
        std::lock_guard guard(game->state_lock);
        game->load_song_from_url(url);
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

    std::unique_ptr<Game> game;
    std::shared_ptr<FakeSongLoader> fake;
};

TEST_F(LoadingTask, ASuccessfulLoadPublishesEachStepThenHandsOverToPilotSelect) {
    testing::internal::CaptureStdout();
    load_to_the_end();
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::vector<Published>& steps = fake->published;
    ASSERT_EQ(steps.size(), 7u);
    const auto expect_step = [&](std::size_t index, const std::string& message, double progress,
                                 std::size_t pattern_lists) {
        SCOPED_TRACE("step " + std::to_string(index));
        EXPECT_EQ(steps[index].message, message);
        EXPECT_DOUBLE_EQ(steps[index].progress, progress);
        EXPECT_TRUE(steps[index].loading);
        EXPECT_EQ(steps[index].pattern_lists, pattern_lists);
    };
    expect_step(0, "Extracting audio info...", 0.1, 0);
    EXPECT_EQ(steps[0].title, std::nullopt);
    // The song, its patterns and its descriptor appear together, with "Ready!".
    expect_step(1, "Downloading audio for analysis...", 0.3, 0);
    EXPECT_EQ(steps[1].title, std::nullopt);
    expect_step(2, "Analyzing frequencies...", 0.6, 0);
    expect_step(3, "Analyzing frequencies...", 0.7, 0);
    expect_step(4, "Analyzing frequencies...", 0.8, 0);
    expect_step(5, "Analyzing frequencies...", 0.9, 0);
    EXPECT_EQ(steps[5].title, std::nullopt);
    expect_step(6, "Ready!", 1.0, 4);
    EXPECT_EQ(steps[6].title, "Test Song");
    EXPECT_EQ(fake->songs_published, 1);
    EXPECT_EQ(fake->songs_discarded, 0);
    EXPECT_EQ(fake->held_for, std::chrono::milliseconds(500));

    EXPECT_FALSE(game->loading);
    EXPECT_EQ(game->loading_message, "Ready!");
    ASSERT_EQ(game->obstacle_patterns.size(), 4u);
    for (int band = 0; band < 4; ++band) {
        ASSERT_EQ(game->obstacle_patterns[band].size(), 1u);
        EXPECT_DOUBLE_EQ(game->obstacle_patterns[band][0].time_s, band + 0.5);
    }
    EXPECT_TRUE(game->menu->transitioning);
    EXPECT_EQ(game->menu->transition_target, MenuState::CharacterSelect);
    EXPECT_TRUE(game->menu->load_error.empty());
    EXPECT_TRUE(game->menu->load_notice.empty());
    EXPECT_EQ(game->state, PlayState::Menu) << "the task never changes the play state";
    EXPECT_TRUE(std::regex_search(printed, std::regex(R"(Loaded "Test Song" in \d+\.\d s: )"
                                                      R"(resolve \d+\.\d, download \d+\.\d, )"
                                                      R"(decode \d+\.\d, analysis \d+\.\d\n)")))
        << printed;
}

// The bar moves from 0.3 toward 0.6 with the share downloaded; with no size known it stays and
// the status counts the bytes.
TEST_F(LoadingTask, TheDownloadsProgressMovesTheBarAndTheStatus) {
    fake->progress_reports = {
        {LoadStage::Downloading, 0, 7'759'462},
        {LoadStage::Downloading, 3'300'000, 7'759'462},
        {LoadStage::Downloading, 9 * MIB, 7'759'462},
        {LoadStage::Downloading, 3'300'000, std::nullopt},
        {LoadStage::Downloading, 5 * MIB, 0},
        {LoadStage::Decoding, 0, std::nullopt},
    };
    load_to_the_end();
    struct Expected {
        const char* message;
        double progress;
    };
    const Expected expected[] = {
        {"Downloading audio... 0% (0.0 of 7.4 MiB)", 0.3},
        {"Downloading audio... 42% (3.1 of 7.4 MiB)", 0.3 + 0.3 * 3'300'000 / 7'759'462.0},
        {"Downloading audio... 9.0 MiB", 0.6},
        {"Downloading audio... 3.1 MiB", 0.3},
        {"Downloading audio... 5.0 MiB", 0.3},
        {"Decoding audio...", 0.6},
    };
    // After extract and the download's arrival come the reports.
    ASSERT_GE(fake->published.size(), 2 + std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fake->published[2 + i].message, expected[i].message) << i;
        EXPECT_DOUBLE_EQ(fake->published[2 + i].progress, expected[i].progress) << i;
    }
    EXPECT_EQ(game->loading_message, "Ready!");
}

TEST_F(LoadingTask, EveryFailureEndsTheLoadWithItsTextAndLeavesTheEarlierSongAsItWas) {
    struct Row {
        const char* name;
        std::function<void(FakeSongLoader&)> arrange;
        std::string message;  // the address screen's red line
        std::string hint;     // its dim line under it
        int songs_discarded;  // once the download may have staged a song
    };
    const std::vector<Row> rows = {
        {"error record",
         [](FakeSongLoader& fake) {
             fake.resolve_result =
                 ErrorRecord{"Unsupported URL: x", FailureCause::UnsupportedAddress, ""};
         },
         "Error: Unsupported URL: x", "", 0},
        {"extractor's own failure at resolve",
         [](FakeSongLoader& fake) {
             fake.resolve_result = ErrorRecord{"Private video", FailureCause::Extractor,
                                               "This yt-dlp is too old for YouTube"};
         },
         "Error: Private video", "This yt-dlp is too old for YouTube", 0},
        {"extractor's own failure at download",
         [](FakeSongLoader& fake) {
             fake.download_failure = ErrorRecord{"no file", FailureCause::Extractor, ""};
         },
         "Failed to download audio: no file", "", 1},
        {"ffmpeg missing",
         [](FakeSongLoader& fake) {
             fake.download_failure =
                 ErrorRecord{"ffmpeg is not installed", FailureCause::FfmpegMissing,
                             "Install it with: sudo apt install ffmpeg"};
         },
         "Failed to download audio. Check ffmpeg installation: ffmpeg is not installed",
         "Install it with: sudo apt install ffmpeg", 1},
        {"undecodable",
         [](FakeSongLoader& fake) {
             fake.download_failure = ErrorRecord{"Invalid data", FailureCause::Undecodable, ""};
         },
         "Failed to decode audio: Invalid data", "", 1},
        {"too large",
         [](FakeSongLoader& fake) {
             fake.download_failure =
                 ErrorRecord{"The song is larger than 50 MiB", FailureCause::TooLarge, ""};
         },
         "Error: The song is larger than 50 MiB", "", 1},
        {"the extractor throws", [](FakeSongLoader& fake) { fake.extract_throws = true; },
         "Error loading audio: extractor crashed", "", 1},
        {"band 2 throws", [](FakeSongLoader& fake) { fake.throw_at_band = 2; },
         "Error loading audio: out of memory in band 2", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_over();
        load_earlier_song();
        row.arrange(*fake);

        load_to_the_end();

        EXPECT_FALSE(game->loading);
        EXPECT_EQ(game->loading_message,
                  row.hint.empty() ? row.message : row.message + " \u2014 " + row.hint);
        EXPECT_EQ(game->menu->load_error, row.message);
        EXPECT_EQ(game->menu->load_notice, row.hint);
        expect_earlier_song_kept();
        EXPECT_EQ(fake->songs_discarded, row.songs_discarded);
        EXPECT_FALSE(game->menu->transitioning) << "a failed load stays on the address screen";
    }
}

// Escape while the overlay shows ends the load for the player at once; the task then stops
// without publishing anything, whichever step it was in and whatever that step returns.
TEST_F(LoadingTask, EscapeCancelsTheLoadAndKeepsTheEarlierSong) {
    for (Step step : {Step::Extract, Step::Download, Step::Generate}) {
        SCOPED_TRACE(static_cast<int>(step));
        start_over();
        load_earlier_song();
        game->menu->url_input.text = "https://example.com/song";
        fake->gated_step = step;
        submit("https://example.com/song");
        fake->gate.wait_for_arrival();

        press(SDLK_ESCAPE);
        {
            std::lock_guard guard(game->state_lock);
            EXPECT_FALSE(game->loading);
            EXPECT_EQ(game->loading_message, "Loading cancelled");
            EXPECT_EQ(game->menu->load_notice, "Loading cancelled");
            EXPECT_EQ(game->menu->load_error, "");
            EXPECT_EQ(game->menu->url_input.text, "https://example.com/song");
            EXPECT_EQ(game->menu->state, MenuState::UrlInput) << "Escape went to the load only";
        }
        ASSERT_NE(fake->control_seen, nullptr);
        EXPECT_TRUE(fake->control_seen->cancelled.load());
        fake->gate.open();
        game->wait_for_loading_task();

        EXPECT_EQ(game->loading_message, "Loading cancelled");
        expect_earlier_song_kept();
        EXPECT_EQ(fake->songs_discarded, step == Step::Extract ? 0 : 1);
        EXPECT_FALSE(game->menu->transitioning);
    }
}

TEST_F(LoadingTask, EscapeAfterTheSongIsPublishedChangesNothing) {
    fake->gated_step = Step::HoldReady;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    press(SDLK_ESCAPE);
    {
        std::lock_guard guard(game->state_lock);
        EXPECT_TRUE(game->loading);
        EXPECT_EQ(game->loading_message, "Ready!");
    }
    fake->gate.open();
    game->wait_for_loading_task();
    EXPECT_EQ(fake->songs_published, 1);
    EXPECT_EQ(game->menu->transition_target, MenuState::CharacterSelect);
}

// A song submitted right after a cancel is loaded once the cancelled task has let go of the
// staged song; its overlay shows meanwhile.
TEST_F(LoadingTask, ALoadAfterACancelWaitsForTheCancelledTask) {
    fake->gated_step = Step::Download;
    submit("https://example.com/first");
    fake->gate.wait_for_arrival();
    press(SDLK_ESCAPE);
    submit("https://example.com/second");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard guard(game->state_lock);
        EXPECT_TRUE(game->loading);
        EXPECT_EQ(game->loading_message, "Extracting audio info...");
    }
    EXPECT_EQ(fake->extracted_urls, std::vector<std::string>{"https://example.com/first"});
    fake->gate.open();
    game->wait_for_loading_task();

    EXPECT_EQ(fake->extracted_urls, (std::vector<std::string>{"https://example.com/first",
                                                              "https://example.com/second"}));
    EXPECT_EQ(fake->songs_discarded, 1);
    EXPECT_EQ(fake->songs_published, 1);
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_EQ(game->menu->load_notice, "");
}

TEST_F(LoadingTask, APreviewLoadsWithANote) {
    SongDescriptor page = test_song();
    page.duration = ExtractorNumber{213, true};
    fake->resolve_result = page;
    fake->song_seconds = 30;
    load_to_the_end();
    EXPECT_EQ(game->loading_message, "Ready! Only a 30-second preview is available for this track");
    EXPECT_EQ(game->menu->load_notice, "Only a 30-second preview is available for this track");
    EXPECT_EQ(fake->songs_published, 1);
}

TEST_F(LoadingTask, ASecondSubmitWhileLoadingIsIgnored) {
    fake->gated_step = Step::Download;
    submit("https://example.com/first");
    fake->gate.wait_for_arrival();
    {
        std::lock_guard guard(game->state_lock);
        game->load_song_from_url("https://example.com/second");
        EXPECT_EQ(game->loading_message, "Downloading audio for analysis...");
        EXPECT_DOUBLE_EQ(game->loading_progress, 0.3);
    }
    fake->gate.open();
    game->wait_for_loading_task();

    EXPECT_EQ(fake->extracted_urls, std::vector<std::string>{"https://example.com/first"});
    EXPECT_EQ(fake->downloaded_urls, std::vector<std::string>{"https://example.com/first"});
}

TEST_F(LoadingTask, AnAcceptedSubmitClearsTheLastFailureText) {
    game->menu->load_error = "Error: Unsupported URL";
    game->menu->load_notice = "Loading cancelled";
    fake->gated_step = Step::Extract;
    submit("https://example.com/song");
    {
        std::lock_guard guard(game->state_lock);
        EXPECT_TRUE(game->loading);
        EXPECT_TRUE(game->menu->load_error.empty());
        EXPECT_TRUE(game->menu->load_notice.empty());
    }
    fake->gate.open();
}

TEST_F(LoadingTask, TheHandOverToPilotSelectHappensOnlyFromTheAddressScreen) {
    struct Row {
        const char* name;
        std::function<void(MenuSystem&)> navigate;  // while "Ready!" shows
        MenuState state;
        std::optional<MenuState> fade_target;
    };
    const std::vector<Row> rows = {
        {"still on the address screen", [](MenuSystem&) {}, MenuState::UrlInput,
         MenuState::CharacterSelect},
        {"went back to the main menu",
         [](MenuSystem& menu) {
             menu.state = MenuState::MainMenu;
             menu.reset_transition();
         },
         MenuState::MainMenu, std::nullopt},
        {"fading away from the address screen",
         [](MenuSystem& menu) {
             menu.start_transition(MenuState::MainMenu);
             menu.update(1.0);
         },
         MenuState::UrlInput, MenuState::CharacterSelect},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_over();
        fake->gated_step = Step::HoldReady;
        submit("https://example.com/song");
        fake->gate.wait_for_arrival();
        {
            std::lock_guard guard(game->state_lock);
            row.navigate(*game->menu);
        }
        fake->gate.open();
        game->wait_for_loading_task();

        EXPECT_FALSE(game->loading);
        EXPECT_EQ(game->obstacle_patterns.size(), 4u) << "the song is loaded either way";
        EXPECT_EQ(game->menu->state, row.state);
        EXPECT_EQ(game->menu->transitioning, row.fade_target.has_value());
        if (row.fade_target) {
            EXPECT_EQ(game->menu->transition_target, row.fade_target);
            EXPECT_EQ(game->menu->transition_alpha, 0) << "the fade starts over";
            EXPECT_EQ(game->menu->transition_direction, -1);
        }
    }
}

// A file goes through a page's steps in its own words, and never reaches the extractor.
TEST_F(LoadingTask, AFileTakesThePagesStepsInItsOwnWords) {
    testing::internal::CaptureStdout();
    load_to_the_end("/music/song.flac");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(fake->read_files, std::vector<std::string>{"/music/song.flac"});
    EXPECT_EQ(fake->decoded_files, std::vector<std::string>{"/music/song.flac"});
    EXPECT_TRUE(fake->extracted_urls.empty());
    EXPECT_TRUE(fake->downloaded_urls.empty());
    ASSERT_EQ(fake->published.size(), 7u);
    EXPECT_EQ(fake->published[0].message, "Reading the file...");
    EXPECT_DOUBLE_EQ(fake->published[0].progress, 0.1);
    EXPECT_EQ(fake->published[1].message, "Decoding audio...");
    EXPECT_DOUBLE_EQ(fake->published[1].progress, 0.3);
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_EQ(game->menu->transition_target, MenuState::CharacterSelect);
    EXPECT_TRUE(std::regex_search(printed, std::regex(R"(Loaded "Test Song" in \d+\.\d s: )"
                                                      R"(read \d+\.\d, decode \d+\.\d, )"
                                                      R"(analysis \d+\.\d\n)")))
        << printed;
}

// A file's container states its own length: a short song from it is no preview of a longer one.
TEST_F(LoadingTask, AFileIsNeverAPreview) {
    SongDescriptor file = test_song();
    file.duration = ExtractorNumber{213, true};
    fake->resolve_result = file;
    fake->song_seconds = 30;
    load_to_the_end("/music/song.flac");
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_EQ(game->menu->load_notice, "");
}

TEST_F(LoadingTask, AFilesFailuresSayWhatFailed) {
    struct Row {
        std::string typed;
        std::function<void(FakeSongLoader&)> arrange;
        std::string message;
        bool reaches_the_file;
    };
    const std::vector<Row> rows = {
        {"/music/song.flac",
         [](FakeSongLoader& fake) {
             fake.resolve_result =
                 ErrorRecord{"ffprobe is not installed", FailureCause::FfmpegMissing, ""};
         },
         "Failed to load the file. Check ffmpeg installation: ffprobe is not installed", true},
        {"/music/song.flac",
         [](FakeSongLoader& fake) {
             fake.download_failure =
                 ErrorRecord{"ffmpeg is not installed", FailureCause::FfmpegMissing, ""};
         },
         "Failed to load the file. Check ffmpeg installation: ffmpeg is not installed", true},
        {"/music/film.mp4",
         [](FakeSongLoader& fake) {
             fake.resolve_result =
                 ErrorRecord{"The file holds no audio: /music/film.mp4", FailureCause::NoAudio, ""};
         },
         "Error: The file holds no audio: /music/film.mp4", true},
        {"/music/song.flac",
         [](FakeSongLoader& fake) {
             fake.download_failure = ErrorRecord{"Invalid data", FailureCause::Undecodable, ""};
         },
         "Failed to decode audio: Invalid data", true},
        // Written as a file, but not one of this computer: nothing starts.
        {"file://music-server/song.flac", [](FakeSongLoader&) {},
         "Error: A file address must name a file on this computer: file:///path", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        start_over();
        load_earlier_song();
        row.arrange(*fake);
        load_to_the_end(row.typed);
        EXPECT_FALSE(game->loading);
        EXPECT_EQ(game->loading_message, row.message);
        EXPECT_EQ(game->menu->load_error, row.message);
        EXPECT_EQ(fake->read_files.size(), row.reaches_the_file ? 1u : 0u);
        EXPECT_TRUE(fake->extracted_urls.empty());
        expect_earlier_song_kept();
    }
}

// A drop loads from the main menu (going to the address screen, where a load ends) or from the
// address screen, and is ignored elsewhere, during a fade and while a load runs.
TEST_F(LoadingTask, ADroppedFileLoadsFromTheMainMenuOrTheAddressScreenOnly) {
    const std::string long_path = "/music/" + std::string(300, 'a') + ".flac";
    struct Row {
        const char* name;
        std::function<void(Game&)> arrange;
        std::string dropped;
        bool loads;
        MenuState menu_state;  // after the drop
        std::string field;     // the address field after the drop
    };
    const std::vector<Row> rows = {
        {"main menu", [](Game&) {}, "/music/song.flac", true, MenuState::UrlInput,
         "/music/song.flac"},
        {"address screen", [](Game& game) { game.menu->state = MenuState::UrlInput; },
         "/music/song.flac", true, MenuState::UrlInput, "/music/song.flac"},
        {"a path longer than the field takes",
         [](Game& game) { game.menu->state = MenuState::UrlInput; }, long_path, true,
         MenuState::UrlInput, "typed before"},
        {"a file address", [](Game&) {}, "file:///music/my%20song.flac", true, MenuState::UrlInput,
         "file:///music/my%20song.flac"},
        {"pilot select", [](Game& game) { game.menu->state = MenuState::CharacterSelect; },
         "/music/song.flac", false, MenuState::CharacterSelect, "typed before"},
        {"in flight",
         [](Game& game) {
             game.state = PlayState::Playing;
             game.menu->state = MenuState::Playing;
         },
         "/music/song.flac", false, MenuState::Playing, "typed before"},
        {"during a fade", [](Game& game) { game.menu->start_transition(MenuState::Credits); },
         "/music/song.flac", false, MenuState::MainMenu, "typed before"},
        {"while a load runs", [](Game& game) { game.loading = true; }, "/music/song.flac", false,
         MenuState::MainMenu, "typed before"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_over();
        game->menu->state = MenuState::MainMenu;
        game->menu->url_input.text = "typed before";
        row.arrange(*game);
        std::string dropped = row.dropped;
        SDL_Event drop{};
        drop.type = SDL_DROPFILE;
        drop.drop.file = dropped.data();
        {
            std::lock_guard guard(game->state_lock);
            game->handle_event(drop);
            EXPECT_EQ(game->menu->state, row.menu_state);
            EXPECT_EQ(game->menu->url_input.text, row.field);
        }
        game->wait_for_loading_task();
        game->loading = false;
        const std::string loaded =
            row.dropped.rfind("file:", 0) == 0 ? "/music/my song.flac" : row.dropped;
        EXPECT_EQ(fake->read_files,
                  row.loads ? std::vector<std::string>{loaded} : std::vector<std::string>{});
    }
}

class LoadingOverlay : public LoadingTask {
  protected:
    void show(double progress, std::uint64_t ticks_ms) {
        game->menu->ticks_ms = [ticks_ms] { return ticks_ms; };
        game->loading = true;
        game->loading_message = "Analyzing frequencies...";
        game->loading_progress = progress;
        game->draw();
    }

    std::vector<std::uint32_t> frame() const {
        const Canvas& screen = game->screen;
        return {screen.pixels(), screen.pixels() + screen.width() * screen.height()};
    }
};

TEST_F(LoadingOverlay, TheBarFillsTruncatedWholePixelsOfThree100) {
    const struct {
        double progress;
        int fill_px;
    } rows[] = {{0.1, 30}, {0.6 + 0.1 * 1, 210}, {0.6 + 0.1 * 3, 270}, {1.0, 300}, {0.0, 0}};
    const Rgb track{40, 40, 40};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.progress);
        show(row.progress, 0);
        const Canvas& screen = game->screen;
        if (row.fill_px > 0) {
            EXPECT_EQ(screen.rgb_at(490, 382), NEON_CYAN);
            EXPECT_EQ(screen.rgb_at(490 + row.fill_px - 1, 385), NEON_CYAN);
        }
        if (row.fill_px < 300) {
            EXPECT_EQ(screen.rgb_at(490 + row.fill_px, 382), track);
            EXPECT_EQ(screen.rgb_at(789, 385), track);
        }
        EXPECT_NE(screen.rgb_at(490, 386), NEON_CYAN) << "the bar is 6 pixels high";
    }
}

TEST_F(LoadingOverlay, TheTitleCyclesThroughFourDotCountsEveryHalfSecond) {
    // The menu under the overlay animates too; the title's solid cyan pixels tell the dots.
    const auto title_pixels = [&](std::uint64_t ticks) {
        show(0.5, ticks);
        int count = 0;
        for (int y = 300; y < 345; ++y) {
            for (int x = 0; x < game->screen.width(); ++x) {
                count += game->screen.rgb_at(x, y) == NEON_CYAN;
            }
        }
        return count;
    };
    const int no_dots = title_pixels(0);
    EXPECT_EQ(title_pixels(499), no_dots);
    const int one_dot = title_pixels(500);
    const int two_dots = title_pixels(1000);
    const int three_dots = title_pixels(1999);
    EXPECT_GT(one_dot, no_dots);
    EXPECT_GT(two_dots, one_dot);
    EXPECT_GT(three_dots, two_dots);
    EXPECT_EQ(title_pixels(2000), no_dots);
}

TEST_F(LoadingOverlay, IsDrawnOnlyWhileLoadingAndOnlyOverTheMenu) {
    show(0.5, 0);
    const std::vector<std::uint32_t> loading_frame = frame();
    game->loading = false;
    game->draw();
    EXPECT_TRUE(frame() != loading_frame);

    game->player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game->start_level(0);
    game->draw();
    const std::vector<std::uint32_t> play_frame = frame();
    game->loading = true;
    game->draw();
    EXPECT_TRUE(frame() == play_frame) << "nothing of the overlay over play";
}

// "Esc to cancel" stands under the bar while the load can be cancelled, and not once the song is
// published.
TEST_F(LoadingOverlay, SaysEscToCancelUntilTheSongIsPublished) {
    const auto hint_pixels = [&] {
        game->menu->ticks_ms = [] { return 0; };
        {
            std::lock_guard guard(game->state_lock);
            game->draw();
        }
        int count = 0;
        for (int y = 394; y < 416; ++y) {
            for (int x = 540; x < 740; ++x) {
                count += game->screen.rgb_at(x, y) == DIM_WHITE;
            }
        }
        return count;
    };
    fake->gated_step = Step::Download;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    EXPECT_GT(hint_pixels(), 20);

    start_over();
    fake->gated_step = Step::HoldReady;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    EXPECT_EQ(hint_pixels(), 0);
}

}  // namespace
