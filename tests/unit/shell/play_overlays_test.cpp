// Play overlays: the debug overlay's lines, the shield bar's dots, the progress bar's fill and
// the game-over dimming.
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "support/play_game_fixture.h"
#include "support/play_pixels.h"

namespace {

// Puts known values into a game, calls a single overlay's function directly and checks either the
// text lines it returns or the pixels it leaves. The fixture starts band 1 and only then blacks
// out the screen, so any other colour found later comes from the call under test. Positions are
// written out as plain numbers, so moving an overlay in the window means changing them here too.
class PlayOverlays : public PlayGame {
  protected:
    void SetUp() override {
        PlayGame::SetUp();
        begin_level(1);
        game->screen.fill(Rgb{0, 0, 0});
    }

    Rgb at(int x, int y) const { return game->screen.rgb_at(x, y); }
};

TEST_F(PlayOverlays, DebugLines) {
    game->state = PlayState::Paused;
    game->level_time = 12.34;
    game->obstacles.assign(2, Obstacle(OBSTACLE_PILLAR, 0));
    game->particles.assign(3, Particle(0, 0, NEON_GREEN));
    game->beat_pulse = 1.23456;
    game->camera_shake = 7.2;
    game->audio->band_energies = {0.5, 0.25, 0, 1e-7};
    game->audio->beat_detected = {true, false, false, true};

    const std::vector<std::string> lines = game->_debug_lines();
    // The frame rate line comes first and varies from run to run, so only its prefix and decimal
    // point are checked; the other 13 lines must match exactly, down to the trailing space of a
    // band without a beat.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].rfind("FPS: ", 0), 0u);
    EXPECT_NE(lines[0].find('.'), std::string::npos);
    const std::vector<std::string> expected = {
        "State: paused",         "Level: MID",           "Time: 12.3/45.0",
        "Obstacles: 2",          "Particles: 3",         "Beat: 1.235",
        "Camera shake: 7.2",     "Audio playing: False", "Audio latency: 0.0 ms  Offset: +0 ms",
        "Band 0: 0.500000 BEAT", "Band 1: 0.250000 ",    "Band 2: 0.000000 ",
        "Band 3: 0.000000 BEAT",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(PlayOverlays, DebugTextStartsAtItsColumn) {
    game->_draw_debug();
    // Starting at the window's width makes an overlay that draws nothing fail the upper bound
    // below. The scan begins at x 900, so text that starts too far left is noticed as well.
    int leftmost = WINDOW_WIDTH;
    for (int y = 60; y < 60 + 14 * 18; ++y) {
        for (int x = 900; x < WINDOW_WIDTH; ++x) {
            if (at(x, y) != Rgb{0, 0, 0}) {
                leftmost = std::min(leftmost, x);
            }
        }
    }
    EXPECT_GE(leftmost, 1000);
    EXPECT_LE(leftmost, 1003);
}

TEST_F(PlayOverlays, ShieldDotsStartAfterTheLabel) {
    game->player = std::make_shared<PlayerShip>(CHARACTERS[1]);  // shield 5
    game->player->shield = 2;
    game->_draw_shield_bar();
    const int label_width = TextRenderer::shared().measure("SHIELD:", 24).w;
    ASSERT_GT(label_width, 0) << "no font";
    // The first dot's left edge lies 8 px (the space between two dots) after the label's end.
    const int first = 20 + label_width + 8 + 8;
    for (int x = 20 + label_width; x < first - 8; ++x) {
        EXPECT_EQ(at(x, 692), (Rgb{0, 0, 0})) << "gap at x " << x;
    }
    for (int i = 0; i < 5; ++i) {
        const int x = first + 25 * i;
        EXPECT_EQ(at(x, 692), i < 2 ? NEON_GREEN : (Rgb{60, 60, 60})) << i;
        EXPECT_EQ(at(x + 8, 692), WHITE) << i;  // the 1 px rim at radius 8
        EXPECT_EQ(at(x + 9, 692), (Rgb{0, 0, 0})) << i;
    }
    EXPECT_EQ(at(first + 25 * 5, 692), (Rgb{0, 0, 0}));  // no sixth dot
}

TEST_F(PlayOverlays, NoShieldBarWithoutAShip) {
    game->player.reset();
    game->_draw_shield_bar();
    EXPECT_EQ(at(100, 692), (Rgb{0, 0, 0}));
}

TEST_F(PlayOverlays, ProgressBarFillWidth) {
    struct Case {
        double level_time;
        int fill_width;  // 0: nothing of the bar is drawn
    };
    const Rgb band = FREQ_COLORS[1];
    const Rgb track{40, 40, 40};
    // The level lasts 45 s and the bar is 200 px wide. 22.5 s gives 100 px, 44.955 s gives 199.8,
    // cut to 199 so the last pixel still shows the track, and 90 s is held at 200.
    for (const Case& c : {Case{0, 0}, Case{22.5, 100}, Case{44.955, 199}, Case{90, 200}}) {
        // Each case needs a black screen, or the fill of the case before would still be there.
        game->screen.fill(Rgb{0, 0, 0});
        game->level_time = c.level_time;
        game->_draw_progress_bar();
        if (c.fill_width == 0) {
            EXPECT_EQ(at(1160, 694), (Rgb{0, 0, 0}));
            continue;
        }
        EXPECT_EQ(at(1060, 694), band) << c.level_time;
        EXPECT_EQ(at(1060 + c.fill_width - 1, 694), band) << c.level_time;
        if (c.fill_width < 200) {
            EXPECT_EQ(at(1060 + c.fill_width, 694), track) << c.level_time;
        }
        EXPECT_EQ(at(1260, 694), (Rgb{0, 0, 0}));
    }
}

TEST_F(PlayOverlays, PercentageCentredAboveTheBar) {
    game->level_time = 22.5;
    game->_draw_progress_bar();
    int lit = 0;
    int left = WINDOW_WIDTH;
    int right = 0;
    for (int y = 672; y < 690; ++y) {
        for (int x = 1060; x < 1260; ++x) {
            if (at(x, y) != Rgb{0, 0, 0}) {
                ++lit;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(lit, 20);
    // 1160 is the middle of the bar, 1060 + 200 / 2. The 4 px allow for glyphs that do not fill
    // their advance evenly.
    EXPECT_NEAR((left + right) / 2.0, 1160, 4);
}

TEST_F(PlayOverlays, GameOverDimsTheWholeWindow) {
    game->screen.fill(Rgb{200, 100, 50});
    game->_draw_game_over();
    // The expected colour goes through blend_over, so rounding agrees with the drawing; black at
    // alpha 180 leaves about 75/255 of each channel.
    EXPECT_EQ(at(5, 5), blend_over(BLACK, 180, Rgb{200, 100, 50}));
    EXPECT_EQ(at(1275, 715), blend_over(BLACK, 180, Rgb{200, 100, 50}));
}

}  // namespace
