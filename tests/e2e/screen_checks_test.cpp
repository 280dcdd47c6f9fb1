// The journey's screen checks against the screens tool's rendering of every screen: each check
// must recognise its own screens and no other, so a journey that waits for one screen cannot be
// fooled by another, and the readings (frame rate, scores) must read what the screens show.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "support/e2e_programs.h"
#include "support/e2e_screens.h"
#include "support/scratch_directory.h"

namespace e2e {
namespace {

// The suite has the screens tool draw each name in SCREEN_NAMES to a PNG, loads them all into one
// shared map, and lets the tests only read from it. Neither test starts the game or needs its
// window: the checks run on still pictures, so a mismatch comes from a check or a drawing and not
// from timing.
class ScreenChecks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        directory_ = std::make_unique<ScratchDirectory>();
        ASSERT_TRUE(directory_->ok());
        const std::string tool = std::string(VANTORIX_BINARY_DIR) + "/vantorix_screens";
        for (const std::string& name : SCREEN_NAMES) {
            const std::string path = directory_->file(name + ".png");
            const ProgramResult drawn = run_program({tool, name, path});
            // A fatal assertion returns from this function at once, so the names after the failing
            // one, in the set's sorted order, never reach the map.
            ASSERT_TRUE(drawn.succeeded()) << "the screens tool could not draw " << name;
            auto shot = Screenshot::load(path);
            ASSERT_TRUE(shot) << path;
            screens_->emplace(name, std::move(*shot));
        }
    }

    static void TearDownTestSuite() {
        // The map outlives the suite, so it is emptied here: emplace leaves an existing key alone,
        // and a repeated run in the same process would otherwise keep the earlier pictures.
        directory_.reset();
        screens_->clear();
    }

    // Throws std::out_of_range for a name that was not loaded. The reference holds until
    // TearDownTestSuite clears the map.
    static const Screenshot& screen(const std::string& name) { return screens_->at(name); }

    // This set decides both what is drawn and what each check is tried on. A name that appears
    // only in a case's shown_on is never visited, so a misspelling there goes unnoticed. "credits"
    // belongs to no case and serves purely as a screen that must be refused.
    static inline const std::set<std::string> SCREEN_NAMES = {"main_menu",
                                                              "url_input",
                                                              "url_input_failed",
                                                              "url_input_loaded",
                                                              "loading",
                                                              "character_select",
                                                              "character_select_after_play",
                                                              "level_select",
                                                              "play_empty",
                                                              "play_flight",
                                                              "paused",
                                                              "paused_debug",
                                                              "game_over",
                                                              "results",
                                                              "credits"};
    static inline std::unique_ptr<ScratchDirectory> directory_;
    static inline std::map<std::string, Screenshot>* screens_ =
        new std::map<std::string, Screenshot>;
};

struct CheckCase {
    ScreenCheck check;
    // Screens the check must accept; it must refuse the rest of SCREEN_NAMES. An empty set means
    // it must refuse them all.
    std::set<std::string> shown_on;
};

TEST_F(ScreenChecks, EachCheckRecognisesItsOwnScreensAndNoOther) {
    // Rows with an empty set are near misses: level_select({0}) must refuse the very screen that
    // level_select({0, 2}) accepts. A screen may satisfy two checks, as "paused_debug" does.
    const std::vector<CheckCase> cases = {
        {main_menu(), {"main_menu"}},
        {song_address_screen(false), {"url_input", "url_input_loaded"}},
        {song_address_screen(true), {"url_input_failed"}},
        {loading_overlay(), {"loading"}},
        {pilot_select(0), {"character_select"}},
        {pilot_select(4), {"character_select_after_play"}},
        {level_select({0, 2}), {"level_select"}},
        {level_select({0}), {}},
        {play_scene(3), {"play_empty", "play_flight"}},
        {pause_screen(), {"paused", "paused_debug"}},
        {debug_overlay(3, "paused"), {"paused_debug"}},
        {debug_overlay(3, "playing"), {}},
        {game_over_overlay(), {"game_over"}},
        {results_screen(), {"results"}},
    };
    for (const CheckCase& test_case : cases) {
        for (const std::string& name : SCREEN_NAMES) {
            // The 14 cases meet 15 screens, 210 pairs, and the non-fatal expectations let one run
            // report each pair that disagrees.
            const std::string problem = test_case.check.problem(screen(name));
            if (test_case.shown_on.count(name) != 0) {
                EXPECT_EQ(problem, "") << test_case.check.name << " on " << name;
            } else {
                EXPECT_NE(problem, "") << test_case.check.name << " wrongly seen on " << name;
            }
        }
    }
}

TEST_F(ScreenChecks, ReadsTheFrameRateTheScoresAndTheShip) {
    EXPECT_EQ(debug_fps(screen("paused_debug")), 0.0);
    // An optional holding 0.0 still counts as true, so this tells a missing reading from a rate of
    // zero.
    EXPECT_FALSE(debug_fps(screen("paused")));

    std::string problem;
    const std::optional<Results> results = read_results(screen("results"), problem);
    ASSERT_TRUE(results) << problem;
    // The screens tool's results: 2500, 5400, 1320 and 0.
    EXPECT_EQ(results->scores, (std::array<int, 4>{2500, 5400, 1320, 0}));
    // 2500 + 5400 + 1320 + 0 = 9220.
    EXPECT_EQ(results->total, 9220);

    const std::optional<PointF> markers = ship_markers(screen("play_flight"));
    ASSERT_TRUE(markers);
    // Accepts a height from 280 to 440; x is left unchecked.
    EXPECT_NEAR(markers->y, 360, 80);
}

}  // namespace
}  // namespace e2e
