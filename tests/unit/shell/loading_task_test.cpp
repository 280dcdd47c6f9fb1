// The song loading task against a fake backend: what each step publishes, every failure
// ending, the player's cancel, a second submit, the hand-over to pilot select and the load's
// console line.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/acquire_fixtures.h"
#include "support/fake_song_loader.h"

namespace {

// Runs the real loading task against a fake loader that records every call and can fail, throw or
// stop at a chosen step. Most tests arrange the fake, submit an address, and wait for the task
// before checking the game and menu. Tests of a load in progress set gated_step first, wait for
// the task to arrive at the gate, act, then open the gate and wait again. While a task may be
// running, shared state is read and changed under state_lock.
class LoadingTask : public GameWithFakeLoader {
  protected:
    // The menu fades to `target` and arrives there, as frames would take it.
    void fade_to(MenuState target) {
        // Only the menu is updated, so no other part of a frame runs. This takes no lock itself: a
        // caller with a load running must hold state_lock around it.
        game->menu->start_transition(target);
        while (game->menu->transitioning) {
            game->menu->update(1.0);
        }
    }
    // One frame's update, under the lock the frame loop holds.
    void frame() {
        // The lock is taken here, so tests call this without holding it.
        std::lock_guard guard(game->state_lock);
        game->update();
    }
};

TEST_F(LoadingTask, ASuccessfulLoadPublishesEachStepThenHandsOverToPilotSelect) {
    // The task prints its console line before it ends, and load_to_the_end waits for that, so the
    // captured text is complete when it is fetched.
    testing::internal::CaptureStdout();
    load_to_the_end();
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::vector<Published>& steps = fake->published;
    // The seven are one for extract, one for download, four for the bands and one for "Ready!".
    ASSERT_EQ(steps.size(), 7u);
    const auto expect_step = [&](std::size_t index, const std::string& message, double progress,
                                 std::size_t pattern_lists) {
        SCOPED_TRACE("step " + std::to_string(index));
        EXPECT_EQ(steps[index].message, message);
        EXPECT_DOUBLE_EQ(steps[index].progress, progress);
        EXPECT_TRUE(steps[index].loading);
        // The number of pattern lists shows when the patterns become visible to the game: 0 up to
        // the last step, then all 4 at once.
        EXPECT_EQ(steps[index].pattern_lists, pattern_lists);
    };
    expect_step(0, "Extracting audio info...", 0.1, 0);
    EXPECT_EQ(steps[0].title, std::nullopt);
    // The song, its patterns and its descriptor appear together, with "Ready!".
    expect_step(1, "Downloading audio for analysis...", 0.3, 0);
    EXPECT_EQ(steps[1].title, std::nullopt);
    // Each band starts at 0.6 + 0.1 * band, so band 3 starts at 0.9 and 1.0 is left for "Ready!".
    expect_step(2, "Analyzing frequencies...", 0.6, 0);
    expect_step(3, "Analyzing frequencies...", 0.7, 0);
    expect_step(4, "Analyzing frequencies...", 0.8, 0);
    expect_step(5, "Analyzing frequencies...", 0.9, 0);
    EXPECT_EQ(steps[5].title, std::nullopt);
    expect_step(6, "Ready!", 1.0, 4);
    EXPECT_EQ(steps[6].title, "Test Song");
    EXPECT_EQ(fake->songs_published, 1);
    EXPECT_EQ(fake->songs_dropped(), 0);
    // The fake notes how long the task asked to keep "Ready!" on screen.
    EXPECT_EQ(fake->held_for, std::chrono::milliseconds(500));

    EXPECT_FALSE(game->loading);
    EXPECT_EQ(game->loading_message, "Ready!");
    ASSERT_EQ(game->obstacle_patterns.size(), 4u);
    for (int band = 0; band < 4; ++band) {
        ASSERT_EQ(game->obstacle_patterns[band].size(), 1u);
        // The fake gives each band's pattern its own time, band + 0.5, so lists stored under the
        // wrong band would show.
        EXPECT_DOUBLE_EQ(game->obstacle_patterns[band][0].time_s, band + 0.5);
    }
    // The fade has only been started: no frame has run to move it on, so the target is what can be
    // checked.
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

TEST_F(LoadingTask, EveryFailureEndsTheLoadWithItsTextAndLeavesTheEarlierSongAsItWas) {
    struct Row {
        const char* name;
        std::function<void(FakeSongLoader&)> arrange;
        std::string message;  // the address screen's red line
        std::string hint;     // its dim line under it
        int songs_dropped;    // staged by the download, then freed
    };
    // The wording depends on both the cause and the step. An extractor failure reads "Error: ..."
    // at resolve but "Failed to download audio: ..." at download, while a song that is too large
    // reads "Error: ..." even though the download reports it. Only the throw in band 2 comes after
    // a song was staged, so it alone has one to free.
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
         "Failed to download audio: no file", "", 0},
        {"ffmpeg missing",
         [](FakeSongLoader& fake) {
             fake.download_failure =
                 ErrorRecord{"ffmpeg is not installed", FailureCause::FfmpegMissing,
                             "Install it with: sudo apt install ffmpeg"};
         },
         "Failed to download audio. Check ffmpeg installation: ffmpeg is not installed",
         "Install it with: sudo apt install ffmpeg", 0},
        {"undecodable",
         [](FakeSongLoader& fake) {
             fake.download_failure = ErrorRecord{"Invalid data", FailureCause::Undecodable, ""};
         },
         "Failed to decode audio: Invalid data", "", 0},
        {"too large",
         [](FakeSongLoader& fake) {
             fake.download_failure =
                 ErrorRecord{"The song is larger than 50 MiB", FailureCause::TooLarge, ""};
         },
         "Error: The song is larger than 50 MiB", "", 0},
        {"the extractor throws", [](FakeSongLoader& fake) { fake.extract_throws = true; },
         "Error loading audio: extractor crashed", "", 0},
        {"band 2 throws", [](FakeSongLoader& fake) { fake.throw_at_band = 2; },
         "Error loading audio: out of memory in band 2", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The order matters: start_over clears the previous row's failure and counters, and the
        // row's own failure is arranged only once the earlier song is in place.
        start_over();
        load_earlier_song();
        row.arrange(*fake);

        load_to_the_end();

        EXPECT_FALSE(game->loading);
        // The overlay's message joins both texts with a dash, while the menu keeps them apart as
        // an error line and a hint line. Without a hint the two messages are the same.
        EXPECT_EQ(game->loading_message,
                  row.hint.empty() ? row.message : row.message + " \u2014 " + row.hint);
        EXPECT_EQ(game->menu->load_error, row.message);
        EXPECT_EQ(game->menu->load_notice, row.hint);
        expect_earlier_song_kept();
        EXPECT_EQ(fake->songs_dropped(), row.songs_dropped);
        EXPECT_FALSE(game->menu->transitioning) << "a failed load stays on the address screen";
    }
}

// Escape while the overlay shows ends the load for the player at once; the task then stops
// without publishing anything, whichever step it was in and whatever that step returns.
TEST_F(LoadingTask, EscapeCancelsTheLoadAndKeepsTheEarlierSong) {
    // These stop the task before a song exists, during the download, and during the analysis, when
    // a song is already staged.
    for (Step step : {Step::Extract, Step::Download, Step::Generate}) {
        SCOPED_TRACE(static_cast<int>(step));
        start_over();
        load_earlier_song();
        game->menu->url_input.text = "https://example.com/song";
        fake->gated_step = step;
        submit("https://example.com/song");
        // Without this wait Escape could arrive before the task has reached the step under test.
        fake->gate.wait_for_arrival();

        press(SDLK_ESCAPE);
        {
            std::lock_guard guard(game->state_lock);
            // The gate is still closed here, so these checks prove that the cancel shows at once
            // and does not wait for the task to notice it.
            EXPECT_FALSE(game->loading);
            EXPECT_EQ(game->loading_message, "Loading cancelled");
            EXPECT_EQ(game->menu->load_notice, "Loading cancelled");
            EXPECT_EQ(game->menu->load_error, "");
            EXPECT_EQ(game->menu->url_input.text, "https://example.com/song");
            EXPECT_EQ(game->menu->state, MenuState::UrlInput) << "Escape went to the load only";
        }
        ASSERT_NE(fake->control_seen, nullptr);
        // This flag is how the cancel reaches the task, which runs on inside its step until the
        // step returns.
        EXPECT_TRUE(fake->control_seen->cancelled.load());
        fake->gate.open();
        game->wait_for_loading_task();

        // Checked again after the task has ended, because a step that returns late must not
        // replace the cancel message with its own result.
        EXPECT_EQ(game->loading_message, "Loading cancelled");
        expect_earlier_song_kept();
        // A cancel during extract leaves nothing to free. In the other two steps the download
        // still delivers a song, and the task has to drop it.
        EXPECT_EQ(fake->songs_dropped(), step == Step::Extract ? 0 : 1);
        EXPECT_FALSE(game->menu->transitioning);
    }
}

TEST_F(LoadingTask, EscapeAfterTheSongIsPublishedChangesNothing) {
    // The song is published at this point but loading is still true, which is the one stretch
    // where Escape meets an overlay it must not cancel.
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

// A song submitted right after a cancel loads while the cancelled task is still stuck in a step
// that has not returned; when that step does return, the cancelled task drops its song and
// publishes nothing over the newer one.
TEST_F(LoadingTask, ACancelledTaskThatIsStuckNeitherBlocksNorOverwritesTheNextLoad) {
    fake->gated_step = Step::Download;
    // The gate holds only this address, so the second load passes through its own download freely.
    fake->gated_source = "https://example.com/first";
    submit("https://example.com/first");
    fake->gate.wait_for_arrival();
    press(SDLK_ESCAPE);
    submit("https://example.com/second");
    // The second load runs to its end with the first still held.
    ASSERT_TRUE(acquire_test::eventually([this] {
        std::lock_guard guard(game->state_lock);
        return !game->loading;
    })) << "the second load waits for the cancelled one";
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_EQ(fake->published_sources, std::vector<std::string>{"https://example.com/second"});

    std::vector<std::vector<ObstaclePattern>> patterns_of_second;
    {
        std::lock_guard guard(game->state_lock);
        patterns_of_second = game->obstacle_patterns;
        // Both loads resolve to the same fake song, so the title is changed by hand. If the first
        // task published late, the title would turn back.
        game->menu->audio_info->title = "Second Song";
    }
    fake->gate.open();
    game->wait_for_loading_task();

    EXPECT_EQ(fake->published_sources, std::vector<std::string>{"https://example.com/second"});
    // The dropped song is the first load's: its download returned normally once the gate opened,
    // after the cancel.
    EXPECT_EQ(fake->songs_dropped(), 1) << "the first load's song is freed";
    EXPECT_EQ(game->menu->audio_info->title, "Second Song");
    EXPECT_EQ(game->obstacle_patterns.size(), patterns_of_second.size());
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_FALSE(game->loading);
    EXPECT_EQ(game->menu->load_notice, "");
    EXPECT_EQ(game->menu->load_error, "");
}

// The download's deadline follows the size the page stated.
TEST_F(LoadingTask, TheDownloadIsGivenTheSizeThePageStated) {
    SongDescriptor page = test_song();
    // The size is known only from the page, so it has to travel from the resolve step's descriptor
    // to the download call.
    page.stated_bytes = 3528044;
    fake->resolve_result = page;
    load_to_the_end();
    EXPECT_EQ(fake->stated_bytes_seen, 3528044);
}

TEST_F(LoadingTask, APreviewLoadsWithANote) {
    SongDescriptor page = test_song();
    // The page claims 213 s but the fake delivers 30 s of samples. That mismatch makes the song a
    // preview, and the load still succeeds.
    page.duration = MetadataNumber{213, true};
    fake->resolve_result = page;
    fake->song_seconds = 30;
    load_to_the_end();
    // The overlay puts the note after "Ready!", while the menu's notice holds the note alone.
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
        // Called directly, with the first load held in its download. The message and progress must
        // stay those of the first load.
        game->load_song_from_url("https://example.com/second");
        EXPECT_EQ(game->loading_message, "Downloading audio for analysis...");
        EXPECT_DOUBLE_EQ(game->loading_progress, 0.3);
    }
    fake->gate.open();
    game->wait_for_loading_task();

    // One address in each list, after the task has ended, shows that the second submit was dropped
    // and not queued for later.
    EXPECT_EQ(fake->extracted_urls, std::vector<std::string>{"https://example.com/first"});
    EXPECT_EQ(fake->downloaded_urls, std::vector<std::string>{"https://example.com/first"});
}

TEST_F(LoadingTask, AnAcceptedSubmitClearsTheLastFailureText) {
    game->menu->load_error = "Error: Unsupported URL";
    game->menu->load_notice = "Loading cancelled";
    // Holding the task at its first step keeps the load running, so the empty texts are the work
    // of the submit itself and not of a finished load.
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

TEST_F(LoadingTask, OnlyOpeningTheAddressScreenWithNoLoadRunningPreparesAPageLoad) {
    // The count goes up when the address screen is reached, and only then: 0 after the main menu,
    // 1 after the address screen, still 1 after two other screens.
    fade_to(MenuState::MainMenu);
    EXPECT_EQ(fake->page_loads_prepared, 0);
    fade_to(MenuState::UrlInput);
    EXPECT_EQ(fake->page_loads_prepared, 1);
    fade_to(MenuState::CharacterSelect);
    fade_to(MenuState::Options);
    EXPECT_EQ(fake->page_loads_prepared, 1);

    // Back on the address screen while a load runs.
    fake->gated_step = Step::Extract;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    {
        std::lock_guard guard(game->state_lock);
        // The lock is held for both fades because the task is alive at its gate. Coming back to
        // the address screen now must not prepare another page load beside the running one.
        fade_to(MenuState::MainMenu);
        fade_to(MenuState::UrlInput);
    }
    EXPECT_EQ(fake->page_loads_prepared, 1);
    fake->gate.open();
    game->wait_for_loading_task();
}

// The player stays on the address screen after a page's load that failed or was cancelled, and the
// next address finds a page load prepared, as the first did: once the load's task has ended, once.
// A file's failed load uses no yt-dlp, and prepares none.
TEST_F(LoadingTask, ALoadThatEndsWithoutASongOnTheAddressScreenPreparesTheNextPageLoad) {
    fade_to(MenuState::UrlInput);
    ASSERT_EQ(fake->page_loads_prepared, 1);

    fake->resolve_result = ErrorRecord{"Private video", FailureCause::Extractor, ""};
    load_to_the_end();
    // The first frame after the failure prepares the next page load, and the second must not
    // prepare another, so the count goes from 1 to 2 and stays there.
    frame();
    frame();
    EXPECT_EQ(fake->page_loads_prepared, 2) << "after a failure";

    fake->resolve_result = test_song();
    fake->gated_step = Step::Extract;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    press(SDLK_ESCAPE);
    // Loading is already false for the player, but the task is still held in extract, so this
    // frame has to leave the count at 2. It reaches 3 only in the frame after the task has ended.
    frame();
    EXPECT_EQ(fake->page_loads_prepared, 2) << "while the cancelled load's task still runs";
    fake->gate.open();
    game->wait_for_loading_task();
    frame();
    EXPECT_EQ(fake->page_loads_prepared, 3) << "after the cancel";

    fake->resolve_result = ErrorRecord{"No such file", FailureCause::FileMissing, ""};
    {
        std::lock_guard guard(game->state_lock);
        // The source is passed as a file directly, without going through a typed address. It fails
        // on the same screen as the page loads did, so only its kind explains why nothing is
        // prepared.
        game->load_song({SongSource::Kind::File, "/no/such/song.wav"});
    }
    game->wait_for_loading_task();
    frame();
    EXPECT_EQ(fake->page_loads_prepared, 3) << "after a file's failure";

    fake->resolve_result = test_song();
    // The step is released so that the last load runs through without stopping at the gate.
    fake->gated_step.reset();
    load_to_the_end();
    frame();
    EXPECT_EQ(fake->page_loads_prepared, 3) << "a song loaded: the game goes on to pilot select";
}

TEST_F(LoadingTask, TheHandOverToPilotSelectHappensOnlyFromTheAddressScreen) {
    struct Row {
        const char* name;
        std::function<void(MenuSystem&)> navigate;  // while "Ready!" shows
        MenuState state;
        std::optional<MenuState> fade_target;
    };
    // The task looks at the menu's state when the hold ends, not at where the player is heading.
    // In the last row the menu is fading to the main menu but its state is still UrlInput, so the
    // hand-over replaces that fade with its own.
    const std::vector<Row> rows = {
        {"still on the address screen", [](MenuSystem&) {}, MenuState::UrlInput,
         MenuState::CharacterSelect},
        {"went back to the main menu",
         [](MenuSystem& menu) {
             // The state is set and the transition reset by hand, which leaves the menu as it
             // stands after a finished fade.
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
            // The navigation happens while "Ready!" is held, after the song is published and
            // before the task decides on the hand-over.
            row.navigate(*game->menu);
        }
        fake->gate.open();
        game->wait_for_loading_task();

        EXPECT_FALSE(game->loading);
        EXPECT_EQ(game->obstacle_patterns.size(), 4u) << "the song is loaded either way";
        EXPECT_EQ(game->menu->state, row.state);
        EXPECT_EQ(game->menu->transitioning, row.fade_target.has_value());
        // A row without a target expects no transition at all, so there is nothing more to
        // compare. For the others the fade begins from alpha 0, even where an earlier fade had
        // already moved on.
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
    // The typed text alone decides that this is a file: the same call with its default address
    // loads a page.
    load_to_the_end("/music/song.flac");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(fake->read_files, std::vector<std::string>{"/music/song.flac"});
    EXPECT_EQ(fake->decoded_files, std::vector<std::string>{"/music/song.flac"});
    EXPECT_TRUE(fake->extracted_urls.empty());
    EXPECT_TRUE(fake->downloaded_urls.empty());
    // The count is the same as for a page: reading stands in for extract, decoding for the
    // download, then come four bands and "Ready!".
    ASSERT_EQ(fake->published.size(), 7u);
    EXPECT_EQ(fake->published[0].message, "Reading the file...");
    EXPECT_DOUBLE_EQ(fake->published[0].progress, 0.1);
    EXPECT_EQ(fake->published[1].message, "Decoding audio...");
    EXPECT_DOUBLE_EQ(fake->published[1].progress, 0.3);
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_EQ(game->menu->transition_target, MenuState::CharacterSelect);
    // The console line names read, decode and analysis, and has no download part.
    EXPECT_TRUE(std::regex_search(printed, std::regex(R"(Loaded "Test Song" in \d+\.\d s: )"
                                                      R"(read \d+\.\d, decode \d+\.\d, )"
                                                      R"(analysis \d+\.\d\n)")))
        << printed;
}

// A file's container states its own length: a short song from it is no preview of a longer one.
TEST_F(LoadingTask, AFileIsNeverAPreview) {
    // The lengths are the same as in the preview test, 213 s stated and 30 s of samples, so the
    // source is the only difference.
    SongDescriptor file = test_song();
    file.duration = MetadataNumber{213, true};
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
    // A missing ffmpeg tool gives the same wording whether it stops the reading or the decoding.
    // The last row is refused before any step runs, because its address names another host, so
    // nothing needs arranging.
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
        // No row carries a hint, so the overlay and the menu show the same text.
        EXPECT_EQ(game->loading_message, row.message);
        EXPECT_EQ(game->menu->load_error, row.message);
        // The refused address must not be read even once, and the others are read once without a
        // retry.
        EXPECT_EQ(fake->read_files.size(), row.reaches_the_file ? 1u : 0u);
        // A file that fails is not tried again as a page address.
        EXPECT_TRUE(fake->extracted_urls.empty());
        expect_earlier_song_kept();
    }
}

}  // namespace
