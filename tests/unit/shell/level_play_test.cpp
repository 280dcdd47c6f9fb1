// One frame of level play: spawning, the obstacle pass, bursts, shake, beat decay, level
// completion with its results, and the frozen scene after a game over.
#include <vector>

#include "support/play_game_fixture.h"

namespace {

// Plays a level one frame at a time and checks what each frame leaves in the obstacles, particles,
// ship and menu. A test sets any pattern lists first, because begin_level fixes the patterns the
// level will use. It then moves the song with set_position or places obstacles by hand, and calls
// _update_playing once per frame. Ending a level writes to the menu's scores and completed bands,
// which outlast the next begin_level, so tests that finish several levels build on the earlier
// ones.
class LevelPlay : public PlayGame {
  protected:
    // An obstacle of `type` at tunnel-plane x = 0 already at depth z, moving at base speed.
    void add_obstacle(int type, double z) {
        // The colour is read from current_band at the time of the call, so each caller begins its
        // level first. Setting z afterwards places the obstacle partway down the tunnel instead of
        // at the spawn depth.
        Obstacle obstacle(type, 0, 0, 1.0, FREQ_COLORS[game->current_band]);
        obstacle.z = z;
        game->obstacles.push_back(obstacle);
    }

    // Completes the current level of `band` by reaching its duration.
    MenuState complete(int band) {
        // A position equal to the duration is enough to end the level. The checks are EXPECTs
        // because gtest's ASSERTs need a function that returns void, and this one returns the menu
        // state so callers can tell LevelSelect from Results.
        begin_level(band);
        set_position(game->level_duration);
        game->_update_playing();
        EXPECT_TRUE(game->level_complete);
        EXPECT_EQ(game->state, PlayState::Menu);
        return game->menu->state;
    }
};

TEST_F(LevelPlay, EveryDuePatternSpawnsInOneFrameInListOrder) {
    // The outer index is the band, so three empty lists put these four patterns in band 3.
    game->obstacle_patterns = {{},
                               {},
                               {},
                               {
                                   {0.0, OBSTACLE_PILLAR, -50, 1.0},
                                   {0.5, OBSTACLE_WALL, 30, 1.2},
                                   {1.0, OBSTACLE_GRID, 100, 0.8},
                                   {1.5, OBSTACLE_DIAGONAL, 0, 1.0},
                               }};
    begin_level(3);
    // A pattern at time 0 spawns in the first frame, even with nothing playing.
    game->_update_playing();
    ASSERT_EQ(game->obstacles.size(), 1u);
    EXPECT_EQ(game->pattern_index, 1);

    // The jump to 1.0 makes the patterns at 0.5 and 1.0 due together, a time equal to the position
    // included. The one at 1.5 stays waiting, so pattern_index goes from 1 to 3.
    set_position(1.0);
    game->_update_playing();
    ASSERT_EQ(game->obstacles.size(), 3u);
    EXPECT_EQ(game->pattern_index, 3);
    const Obstacle& wall = game->obstacles[1];
    const Obstacle& grid = game->obstacles[2];
    EXPECT_EQ(wall.type, OBSTACLE_WALL);
    EXPECT_DOUBLE_EQ(wall.x, 30);
    EXPECT_DOUBLE_EQ(wall.size_mult, 1.2);
    // A pattern carries no y. The wall may stand anywhere from -80 to 80, while a grid is held to
    // the centre.
    EXPECT_GE(wall.y, -80);
    EXPECT_LE(wall.y, 80);
    EXPECT_EQ(grid.type, OBSTACLE_GRID);
    EXPECT_DOUBLE_EQ(grid.y, 0);
    for (const Obstacle& obstacle : game->obstacles) {
        EXPECT_EQ(obstacle.color, FREQ_COLORS[3]);
        EXPECT_DOUBLE_EQ(obstacle.speed, 13.68);
    }
    // Spawned and moved in the same frame.
    EXPECT_DOUBLE_EQ(grid.z, TUNNEL_DEPTH - 13.68 * 0.5);
}

TEST_F(LevelPlay, ObstacleSpeedByBand) {
    const double speeds[] = {6.0, 7.8, 11.52, 13.68};
    for (int band = 0; band < 4; ++band) {
        // Every band gets a pattern at time 0, so whichever level begins has one obstacle to read
        // the speed from after a single frame.
        game->obstacle_patterns.assign(4, {{0.0, OBSTACLE_PILLAR, 0, 1.0}});
        begin_level(band);
        game->_update_playing();
        ASSERT_EQ(game->obstacles.size(), 1u);
        EXPECT_NEAR(game->obstacles[0].speed, speeds[band], 1e-12) << band;
    }
}

TEST_F(LevelPlay, ABandWithoutAPatternListSpawnsNothing) {
    // Only band 0 has a list, so index 3 lies past the end of the outer vector and must be treated
    // as an empty list.
    game->obstacle_patterns = {{{0.0, OBSTACLE_PILLAR, 0, 1.0}}};
    begin_level(3);
    set_position(5);
    game->_update_playing();
    EXPECT_TRUE(game->obstacles.empty());
    EXPECT_EQ(game->pattern_index, 0);
}

TEST_F(LevelPlay, PatternsPublishedDuringALevelWaitForTheNextLevelStart) {
    game->obstacle_patterns.assign(4, {{0.0, OBSTACLE_PILLAR, 0, 1.0}});
    begin_level(1);
    // A load ends mid-level with two bars in every band.
    game->obstacle_patterns.assign(4, {{0.0, OBSTACLE_BAR, 0, 1.0}, {0.0, OBSTACLE_BAR, 0, 1.0}});
    // The two published lists differ in type and in length, so one pillar shows that the running
    // level still uses the patterns it began with. The two bars appear after the next begin_level.
    game->_update_playing();
    ASSERT_EQ(game->obstacles.size(), 1u);
    EXPECT_EQ(game->obstacles[0].type, OBSTACLE_PILLAR);

    begin_level(1);
    game->_update_playing();
    ASSERT_EQ(game->obstacles.size(), 2u);
    EXPECT_EQ(game->obstacles[0].type, OBSTACLE_BAR);
}

TEST_F(LevelPlay, ALongFrameAcrossTheCollisionWindowCountsAsADodge) {
    begin_level(3);
    add_obstacle(OBSTACLE_PILLAR, 55);
    game->obstacles[0].speed = 13.68;
    // An obstacle moves speed * dt * 0.5, here 13.68 * 16 * 0.5 = 109.44, so no frame sees it
    // inside the window. It must still be scored once it is behind the ship.
    game->dt = 16;  // 55 -> -54.44 in one update; the sparks (life 10) survive it
    game->_update_playing();
    ASSERT_EQ(game->obstacles.size(), 1u);
    EXPECT_TRUE(game->obstacles[0].passed);
    EXPECT_FALSE(game->obstacles[0].hit);
    EXPECT_EQ(ship().score, DODGE_SCORE);
    EXPECT_EQ(ship().shield, ship().max_shield);
    EXPECT_EQ(game->particles.size(), 3u);
}

TEST_F(LevelPlay, TwoCollisionsInOneFrameCostOneShieldPoint) {
    begin_level(0);
    // Both obstacles are within reach in the same frame. Each is marked hit and throws its own ten
    // particles, but the shield drops by one for the pair. The shake is set to 8 and already
    // decays once in this frame.
    add_obstacle(OBSTACLE_PILLAR, 10);
    add_obstacle(OBSTACLE_BAR, 12);
    game->_update_playing();
    EXPECT_EQ(ship().shield, ship().max_shield - 1);
    EXPECT_TRUE(game->obstacles[0].hit);
    EXPECT_TRUE(game->obstacles[1].hit);  // no longer dodgeable
    EXPECT_EQ(game->particles.size(), 20u);
    EXPECT_DOUBLE_EQ(game->camera_shake, 8 * 0.9);
    EXPECT_FALSE(game->game_over);

    // Hit obstacles are not tested again, nor dodged once behind the ship.
    game->dt = 10;
    // At 3 units per dt the obstacles stood at 7 and 9 after the first frame. This one takes them
    // to -23 and -21, behind the ship, where an obstacle that was not hit would score a dodge.
    game->_update_playing();
    EXPECT_EQ(ship().score, 0);
    EXPECT_FALSE(game->obstacles[0].passed);
}

TEST_F(LevelPlay, ObstaclesGoneAtMinus200AreRemovedWithoutSkippingTheNext) {
    begin_level(0);
    // One frame moves these two to -201 and -202. They are neighbours in the vector, so a loop
    // that advanced after erasing the first would leave the second behind.
    add_obstacle(OBSTACLE_PILLAR, -198);
    add_obstacle(OBSTACLE_PILLAR, -199);
    add_obstacle(OBSTACLE_PILLAR, 500);
    for (Obstacle& obstacle : game->obstacles) {
        obstacle.passed = true;
    }
    game->_update_playing();
    ASSERT_EQ(game->obstacles.size(), 1u);
    EXPECT_DOUBLE_EQ(game->obstacles[0].z, 497);
}

TEST_F(LevelPlay, BurstsAreSeededAroundTheShipWhereItIsDrawn) {
    begin_level(2);
    // Position and target are set together so the ship does not drift toward an old target during
    // the frame. An offset of (50, -20) is drawn at (690, 340), from an origin at (640, 360).
    ship().x = ship().target_x = 50;
    ship().y = ship().target_y = -20;
    Obstacle pillar(OBSTACLE_PILLAR, 50, -20, 1.0, FREQ_COLORS[2]);
    pillar.z = 10;
    game->obstacles.push_back(pillar);
    game->_update_playing();
    ASSERT_EQ(game->particles.size(), 10u);
    for (const Particle& particle : game->particles) {
        // Spread 30 around (690, 340), then one step of at most 5 px per axis.
        EXPECT_NEAR(particle.x, 690, 35);
        EXPECT_NEAR(particle.y, 340, 35);
        EXPECT_EQ(particle.color, FREQ_COLORS[2]);
        EXPECT_DOUBLE_EQ(particle.max_life, 20);
    }

    game->particles.clear();
    // It is one unit ahead of the ship and 250 to its side, so this frame carries it past without
    // a hit. That gives the three green dodge sparks instead of the ten in the band's colour.
    Obstacle passing(OBSTACLE_PILLAR, -200, 0, 1.0, FREQ_COLORS[2]);
    passing.z = 1;
    game->obstacles = {passing};
    game->_update_playing();
    ASSERT_EQ(game->particles.size(), 3u);
    for (const Particle& particle : game->particles) {
        EXPECT_NEAR(particle.x, 690, 52);
        EXPECT_NEAR(particle.y, 340, 52);
        EXPECT_EQ(particle.color, NEON_GREEN);
        EXPECT_DOUBLE_EQ(particle.max_life, 10);
    }
}

TEST_F(LevelPlay, CameraShakeFromEightStillAfter27Frames) {
    begin_level(0);
    set_position(0);  // 81 s of frames would end a level on the frame clock
    // Each frame multiplies the shake by 0.9. After 26 frames 8 has become about 0.517, and the
    // 27th would give about 0.465, which is under 0.5 and is cut to exactly 0.
    game->camera_shake = 8;
    for (int frame = 1; frame <= 26; ++frame) {
        game->dt = 3;  // per frame, whatever dt
        game->_update_playing();
    }
    EXPECT_GT(game->camera_shake, 0.5);
    game->_update_playing();
    EXPECT_EQ(game->camera_shake, 0);
}

TEST_F(LevelPlay, BeatPulseDecaysPerFrameWhileNothingPlays) {
    begin_level(0);
    game->beat_pulse = 2.0;
    game->dt = 2;
    game->_update_playing();
    EXPECT_DOUBLE_EQ(game->beat_pulse, 1.9);
    // The tunnel saw 1.9: its brightness rose by its limit for 2 frame units.
    EXPECT_DOUBLE_EQ(game->tunnel.beat_brightness, 0.25);
}

TEST_F(LevelPlay, DeathAndCompletionInTheSameFrame) {
    begin_level(1);
    // With one shield point left the pillar is fatal, and the position ends the level in the same
    // frame. Completion still records the score and the band, because the death came during this
    // frame and not before it.
    ship().shield = 1;
    ship().score = 120;
    add_obstacle(OBSTACLE_PILLAR, 10);
    set_position(game->level_duration);
    game->_update_playing();
    EXPECT_TRUE(game->game_over);
    EXPECT_TRUE(game->level_complete);
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_EQ(game->menu->state, MenuState::LevelSelect);
    EXPECT_EQ(game->menu->scores[1], 120);
    EXPECT_TRUE(game->menu->completed_levels.count(1));
}

TEST_F(LevelPlay, FrozenAfterAGameOver) {
    begin_level(0);
    add_obstacle(OBSTACLE_PILLAR, 900);
    game->particles.emplace_back(10, 10, NEON_GREEN);
    game->camera_shake = 7.2;
    // The flag is set before the update, so the frame must leave everything as it is. Even
    // level_time stays at 0 although the song stands at 3 s.
    game->game_over = true;
    const double offset = game->tunnel.offset;
    set_position(3);
    game->_update_playing();
    EXPECT_DOUBLE_EQ(game->obstacles[0].z, 900);
    EXPECT_DOUBLE_EQ(game->particles[0].life, 30);
    EXPECT_DOUBLE_EQ(game->camera_shake, 7.2);
    EXPECT_DOUBLE_EQ(game->tunnel.offset, offset);
    EXPECT_DOUBLE_EQ(game->level_time, 0);
}

TEST_F(LevelPlay, ResultsOnceAllFourBandsAreCompleted) {
    EXPECT_EQ(complete(0), MenuState::LevelSelect);
    // Playing band 0 twice counts as one completed band, so Results needs four different bands.
    // Once all four are in the set, replaying band 1 leads to Results again.
    EXPECT_EQ(complete(0), MenuState::LevelSelect);
    EXPECT_EQ(complete(1), MenuState::LevelSelect);
    EXPECT_EQ(complete(2), MenuState::LevelSelect);
    EXPECT_EQ(complete(3), MenuState::Results);
    EXPECT_EQ(complete(1), MenuState::Results);
}

TEST_F(LevelPlay, ALaterScoreReplacesTheBandsScore) {
    begin_level(2);
    ship().score = 500;
    set_position(game->level_duration);
    game->_update_playing();
    begin_level(2);
    // The second score is lower on purpose: the menu keeps the latest score, not the best.
    ship().score = 40;
    set_position(game->level_duration);
    game->_update_playing();
    EXPECT_EQ(game->menu->scores[2], 40);
}

TEST_F(LevelPlay, AutoRepairAddsOneShieldPointUpToTheMaximum) {
    struct Case {
        int craft;
        int shield_before, shield_after;
    };
    // Craft 4 gains a point when the level completes, 2 to 3, but stays at 4, its maximum. Craft 0
    // has no auto repair and keeps its 1.
    for (const Case& c : {Case{4, 2, 3}, Case{4, 4, 4}, Case{0, 1, 1}}) {
        begin_level(0, c.craft);
        ship().shield = c.shield_before;
        set_position(game->level_duration);
        game->_update_playing();
        EXPECT_EQ(ship().shield, c.shield_after) << "craft " << c.craft;
    }
}

TEST_F(LevelPlay, NoCompletionBeforeTheDuration) {
    begin_level(0);
    // This is the other side of the boundary that complete() uses: the level ends at its duration,
    // and not 0.01 s earlier.
    set_position(game->level_duration - 0.01);
    game->_update_playing();
    EXPECT_FALSE(game->level_complete);
    EXPECT_EQ(game->state, PlayState::Playing);
    EXPECT_NEAR(game->level_time, game->level_duration - 0.01, 1e-4);
}

}  // namespace
