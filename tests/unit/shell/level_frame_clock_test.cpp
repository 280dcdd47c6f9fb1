// A level with nothing to play runs on the frame clock: its patterns fall due by the frames'
// dt and it ends with the usual results; a level with a song playing keeps the playback clock.
#include <cstddef>
#include <memory>

#include "support/play_game_fixture.h"

namespace {

class LevelFrameClock : public PlayGame {};

// The dt of a frame that lasts `seconds`.
double dt_of(double seconds) {
    return seconds * 1000 / MS_PER_FRAME_UNIT;
}

TEST_F(LevelFrameClock, ALevelWithNothingToPlayEndsOnTheFrameClock) {
    struct Case {
        const char* name;
        double song_seconds;  // the published duration; 0 is no song at all
        double level_seconds;
    };
    // A duration without samples is a song none of whose samples decoded for the band.
    const Case cases[] = {{"no song", 0, 45}, {"a song without samples", 20, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->audio->duration = c.song_seconds;
        game->obstacle_patterns = {
            {{0.0, OBSTACLE_PILLAR, 0, 1.0}, {1.5, OBSTACLE_PILLAR, 0, 1.0}}};
        begin_level(0);
        ASSERT_TRUE(game->level_on_frame_clock);
        ASSERT_DOUBLE_EQ(game->level_duration, c.level_seconds);
        game->dt = dt_of(1.0);
        game->_update_playing();
        EXPECT_EQ(game->pattern_index, 1);  // what is due at 0 spawns in the first frame
        game->_update_playing();
        EXPECT_EQ(game->pattern_index, 1);  // nor does 1.5 s in the frame that begins at 1 s
        EXPECT_NEAR(game->level_time, 2.0, 1e-9);
        game->_update_playing();
        EXPECT_EQ(game->pattern_index, 2);

        int frames = 3;
        while (!game->level_complete && frames < 1000) {
            game->_update_playing();
            ++frames;
        }
        EXPECT_TRUE(game->level_complete);
        // The frame that begins at the level's length ends it (give or take the rounding of
        // the seconds summed).
        EXPECT_NEAR(frames, c.level_seconds + 1, 1);
        EXPECT_EQ(game->state, PlayState::Menu);
        EXPECT_EQ(game->menu->state, MenuState::LevelSelect);
        EXPECT_EQ(game->menu->scores[0], ship().score);
        EXPECT_FALSE(game->game_over);
        EXPECT_TRUE(game->menu->completed_levels.contains(0));
        game->menu->completed_levels.clear();
    }
}

TEST_F(LevelFrameClock, ARetryStartsTheFrameClockAgain) {
    begin_level(0);
    // Frames at 60 fps: a sixth of a second.
    for (int frame = 0; frame < 10; ++frame) {
        game->dt = 1.0;
        game->_update_playing();
    }
    ASSERT_NEAR(game->level_time, 10 * MS_PER_FRAME_UNIT / 1000, 1e-9);
    game->retry_level();
    EXPECT_DOUBLE_EQ(game->level_time, 0.0);
    EXPECT_TRUE(game->level_on_frame_clock);
}

TEST_F(LevelFrameClock, ALevelWithASongPlayingKeepsThePlaybackClock) {
    const std::size_t samples = 4 * static_cast<std::size_t>(game->audio->sample_rate);
    game->audio->set_song_buffer(std::make_shared<const SampleBuffer>(samples, 0.0f));
    game->audio->duration = 4.0;
    begin_level(0);
    if (!game->audio->is_playing) {
        GTEST_SKIP() << "no output or mixer would start here";
    }
    EXPECT_FALSE(game->level_on_frame_clock);
    game->dt = dt_of(2.0);  // a frame clock would end the one-second level at once
    game->_update_playing();
    EXPECT_FALSE(game->level_complete);
    EXPECT_LT(game->level_time, 1.0);
}

}  // namespace
