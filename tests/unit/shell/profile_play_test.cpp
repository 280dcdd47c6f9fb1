// What the game remembers, as play meets it: a best set in one game shows in the next game that
// reads the same folders; a state folder that cannot be written lets the level finish and the
// results show; a no-fail run goes on with an empty shield and sets no best; the audio offset
// moves the level clock by exactly its amount; the difficulty thins what a level spawns; a
// recent file that is gone says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "support/acquire_fixtures.h"
#include "support/play_game_fixture.h"
#include "support/scratch_directory.h"

namespace {

using acquire_test::ScopedEnvironment;

constexpr const char* SONG = "00000000000000ab";

class RememberingGame : public PlayGame {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folders.ok());
        use_folders(folders.file("config"), folders.file("state"));
        PlayGame::SetUp();
    }

    void use_folders(const std::string& config, const std::string& state) {
        config_.emplace("XDG_CONFIG_HOME", config);
        state_.emplace("XDG_STATE_HOME", state);
    }

    // A song of this identity has just been loaded, as the loading task publishes one.
    void publish_song(const std::string& id) {
        game->song_id = id;
        RecentSong song;
        song.title = "Night Drive";
        song.artist = "Neon Coast";
        song.source.where = "https://example.com/nd";
        song.seconds = 200;
        song.song_id = id;
        game->song_to_remember = song;
        game->update();
    }

    // Plays band `band` to its end with `score` points.
    void finish_level(int band, int score) {
        begin_level(band);
        ship().score = score;
        set_position(game->level_duration + 1);
        game->_update_playing();
    }

    void set_offset(int ms) {
        Settings settings = game->profile->settings();
        settings.audio_offset_ms = ms;
        game->_change_settings(settings);
    }

    ScratchDirectory folders;

  private:
    std::optional<ScopedEnvironment> config_;
    std::optional<ScopedEnvironment> state_;
};

TEST_F(RememberingGame, ABestSetInOneGameShowsInTheNext) {
    publish_song(SONG);
    finish_level(1, 1234);
    EXPECT_TRUE(game->menu->new_bests[1]);
    EXPECT_EQ(game->menu->best_scores[1], 1234);

    game.reset();
    game = std::make_unique<Game>();
    EXPECT_FALSE(game->menu->best_scores[1]) << "no song loaded yet";
    publish_song(SONG);
    EXPECT_EQ(game->menu->best_scores[1], 1234);
    EXPECT_FALSE(game->menu->best_scores[0]);
    // The level select draws it under the band's button.
    game->menu->state = MenuState::LevelSelect;
    game->screen.record_layout(true);
    game->menu->draw();
    const auto& drawn = game->screen.layout();
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                            [](const LayoutItem& item) { return item.name == "BEST 1,234"; }));
    // A lower score later is no new best.
    finish_level(1, 1000);
    EXPECT_FALSE(game->menu->new_bests[1]);
    EXPECT_EQ(game->menu->best_scores[1], 1234);
}

TEST_F(RememberingGame, AStateFolderThatCannotBeWrittenLetsTheLevelFinishAndTheResultsShow) {
    // A state folder under a plain file can never be made, whoever runs the test.
    std::ofstream(folders.file("blocker")) << "not a folder";
    use_folders(folders.file("config"), folders.file("blocker") + "/state");
    game.reset();
    game = std::make_unique<Game>();
    testing::internal::CaptureStdout();
    publish_song(SONG);
    game->menu->completed_levels = {0, 1, 2};
    finish_level(3, 2500);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(game->menu->state, MenuState::Results);
    EXPECT_EQ(game->menu->scores[3], 2500);
    EXPECT_TRUE(game->menu->new_bests[3]) << "kept for this run all the same";
    EXPECT_NE(printed.find("Cannot save the recent songs"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Cannot save the bests"), std::string::npos) << printed;
}

TEST_F(RememberingGame, ANoFailRunGoesOnWithAnEmptyShieldAndSetsNoBest) {
    Settings settings;
    settings.no_fail = true;
    game->_change_settings(settings);
    publish_song(SONG);
    begin_level(0);
    ship().shield = 1;
    Obstacle obstacle(OBSTACLE_PILLAR, ship().x, 0, 1.0, FREQ_COLORS[0]);
    obstacle.z = 0;
    obstacle.speed = 0;
    game->obstacles.push_back(obstacle);
    set_position(1);
    game->_update_playing();
    EXPECT_FALSE(game->game_over);
    EXPECT_EQ(ship().shield, 0);
    ship().score = 4000;
    set_position(game->level_duration + 1);
    game->_update_playing();
    EXPECT_TRUE(game->level_complete);
    EXPECT_FALSE(game->menu->new_bests[0]);
    EXPECT_FALSE(game->menu->best_scores[0]);
    EXPECT_FALSE(game->profile->bests_of(SONG)[0]);
}

TEST_F(RememberingGame, TheOffsetMovesTheLevelClockByExactlyItsAmount) {
    begin_level(0);
    set_position(10);
    game->_update_playing();
    const double without = game->level_time;
    ASSERT_DOUBLE_EQ(without, 10.0);
    for (const int ms : {-200, -10, 10, 120, 500}) {
        set_offset(ms);
        begin_level(0);
        set_position(10);
        game->_update_playing();
        EXPECT_DOUBLE_EQ(game->level_time, without - ms / 1000.0) << ms << " ms";
    }
}

// A pattern spawns when the offset level clock reaches it: 0.5 s later in the music at +500 ms.
TEST_F(RememberingGame, PatternsSpawnByTheOffsetClock) {
    set_offset(500);
    game->obstacle_patterns = {{ObstaclePattern{10.0, OBSTACLE_PILLAR, 0, 1, 1}}, {}, {}, {}};
    begin_level(0);
    set_position(10.4);
    game->_update_playing();
    EXPECT_TRUE(game->obstacles.empty());
    set_position(10.5);
    game->_update_playing();
    EXPECT_EQ(game->obstacles.size(), 1u);
}

TEST_F(RememberingGame, TheDifficultyThinsWhatALevelSpawns) {
    std::vector<ObstaclePattern> every_chunk;
    for (int i = 0; i < 200; ++i) {
        every_chunk.push_back({i * 2048 / 44100.0, OBSTACLE_PILLAR, 0, 1, 1.0 + i % 7});
    }
    game->obstacle_patterns = {every_chunk, {}, {}, {}};
    for (const Difficulty difficulty :
         {Difficulty::Intense, Difficulty::Steady, Difficulty::Relaxed}) {
        Settings settings;
        settings.difficulty = difficulty;
        game->_change_settings(settings);
        begin_level(0);
        EXPECT_EQ(game->level_patterns.size(),
                  patterns_for_difficulty(every_chunk, difficulty).size())
            << difficulty_name(difficulty);
    }
}

TEST_F(RememberingGame, TheVolumeReachesTheEngine) {
    Settings settings;
    settings.music_volume_percent = 30;
    game->_change_settings(settings);
    EXPECT_FLOAT_EQ(game->audio->music_gain.load(), 0.3f);
    game.reset();
    game = std::make_unique<Game>();
    EXPECT_FLOAT_EQ(game->audio->music_gain.load(), 0.3f) << "kept for the next game";
    EXPECT_EQ(game->menu->settings.music_volume_percent, 30);
}

TEST_F(RememberingGame, ARecentFileThatIsGoneSaysSo) {
    const std::string gone = folders.file("gone.flac");
    RecentSong song;
    song.title = "Gone";
    song.source = SongSource{SongSource::Kind::File, gone};
    game->profile->remember_song(song);
    game->_show_recent_songs();
    ASSERT_EQ(game->menu->recent_buttons.size(), 1u);
    game->menu->state = MenuState::UrlInput;
    game->menu->on_recent_chosen(0);
    EXPECT_FALSE(game->loading);
    EXPECT_EQ(game->menu->load_error, "Error: This recent song's file no longer exists: " + gone);
    EXPECT_EQ(game->menu->url_input.text, gone);
}

}  // namespace
