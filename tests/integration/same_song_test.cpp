// The same song gives the same levels: one song loaded as a page (through yt-dlp from the
// loopback server) and as a file (through ffmpeg), both through the game's real loading task,
// has one identity and the same four pattern lists, in every difficulty; and the difficulties
// nest.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "audio/difficulty.h"
#include "support/fault_fixtures.h"

namespace {

constexpr const char* NEEDS_SERVER =
    "VANTORIX_TEST_HTTP_ROOT / VANTORIX_TEST_HTTP_URL unset: needs the loopback HTTP server "
    "that scripts/test.sh starts";

constexpr Difficulty ALL_DIFFICULTIES[] = {Difficulty::Intense, Difficulty::Steady,
                                           Difficulty::Relaxed};

struct LoadedLevels {
    std::string status;
    std::string song_id;
    std::vector<std::vector<ObstaclePattern>> patterns;
};

bool same_pattern(const ObstaclePattern& a, const ObstaclePattern& b) {
    return a.time_s == b.time_s && a.obs_type == b.obs_type && a.x == b.x &&
           a.size_mult == b.size_mult && a.energy == b.energy;
}

bool same_list(const std::vector<ObstaclePattern>& a, const std::vector<ObstaclePattern>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_pattern);
}

// Whether every pattern of `part` is one of `whole`.
bool is_subset(const std::vector<ObstaclePattern>& part,
               const std::vector<ObstaclePattern>& whole) {
    return std::all_of(part.begin(), part.end(), [&whole](const ObstaclePattern& p) {
        return std::any_of(whole.begin(), whole.end(),
                           [&p](const ObstaclePattern& q) { return same_pattern(p, q); });
    });
}

class SameSong : public fault_test::HeadlessGame {
  protected:
    static void SetUpTestSuite() {
        server_ = acquire_test::http_server();
        if (!server_) {
            return;
        }
        fixtures_ = std::make_unique<ScratchDirectory>(server_->root);
        ASSERT_TRUE(fixtures_->ok());
        // Pink noise that swells and fades three times a second: every band has chunks of many
        // energies, so the thinner difficulties have real choices to make.
        ASSERT_TRUE(acquire_test::make_fixture({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16",
                                                fixtures_->file("song.wav"), "synth", "20",
                                                "pinknoise", "tremolo", "3", "90"}));
        ASSERT_TRUE(acquire_test::convert_with_ffmpeg(fixtures_->file("song.wav"),
                                                      fixtures_->file("song.ogg")));
    }

    static void TearDownTestSuite() { fixtures_.reset(); }

    void SetUp() override {
        if (!server_) {
            GTEST_SKIP() << NEEDS_SERVER;
        }
        HeadlessGame::SetUp();
    }

    LoadedLevels load_levels(const std::string& address) {
        LoadedLevels levels;
        levels.status = load(address);
        std::lock_guard lock(game->state_lock);
        levels.song_id = game->song_id;
        levels.patterns = game->obstacle_patterns;
        return levels;
    }

    static inline std::optional<acquire_test::HttpServer> server_;
    static inline std::unique_ptr<ScratchDirectory> fixtures_;
};

TEST_F(SameSong, APageAndAFileOfOneSongGiveTheSameLevelsInEveryDifficulty) {
    const LoadedLevels page = load_levels(server_->url + "/" + fixtures_->name() + "/song.ogg");
    const LoadedLevels file = load_levels(fixtures_->file("song.ogg"));
    ASSERT_EQ(page.status, "Ready!");
    ASSERT_EQ(file.status, "Ready!");
    EXPECT_EQ(page.song_id, file.song_id);
    ASSERT_EQ(page.patterns.size(), 4u);
    ASSERT_EQ(file.patterns.size(), 4u);
    for (int band = 0; band < 4; ++band) {
        ASSERT_FALSE(page.patterns[band].empty()) << "band " << band;
        for (const Difficulty difficulty : ALL_DIFFICULTIES) {
            EXPECT_TRUE(same_list(patterns_for_difficulty(page.patterns[band], difficulty),
                                  patterns_for_difficulty(file.patterns[band], difficulty)))
                << "band " << band << ", " << difficulty_name(difficulty);
        }
        const auto steady = patterns_for_difficulty(page.patterns[band], Difficulty::Steady);
        const auto relaxed = patterns_for_difficulty(page.patterns[band], Difficulty::Relaxed);
        EXPECT_LT(relaxed.size(), steady.size()) << "band " << band;
        EXPECT_LT(steady.size(), page.patterns[band].size()) << "band " << band;
        EXPECT_TRUE(is_subset(relaxed, steady)) << "band " << band;
        EXPECT_TRUE(is_subset(steady, page.patterns[band])) << "band " << band;
    }
}

// Another song is another identity, with other draws.
TEST_F(SameSong, AnotherSongHasAnotherIdentity) {
    ASSERT_TRUE(acquire_test::make_tone_wav(fixtures_->file("other.wav"), 44100, 1, 20, {220}));
    const LoadedLevels song = load_levels(fixtures_->file("song.ogg"));
    const LoadedLevels other = load_levels(fixtures_->file("other.wav"));
    ASSERT_EQ(other.status, "Ready!");
    EXPECT_NE(song.song_id, other.song_id);
}

}  // namespace
