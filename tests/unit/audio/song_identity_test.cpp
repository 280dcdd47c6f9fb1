// A song's identity and the patterns it seeds: the same samples give the same hash and the same
// patterns, whatever else the program drew from its random source meanwhile; any change of the
// samples, and another band, gives other draws; the stored text form reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/patterns.h"
#include "audio/song_identity.h"
#include "platform/random.h"

namespace {

bool same_patterns(const std::vector<ObstaclePattern>& a, const std::vector<ObstaclePattern>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ObstaclePattern& p, const ObstaclePattern& q) {
                          return p.time_s == q.time_s && p.obs_type == q.obs_type && p.x == q.x &&
                                 p.size_mult == q.size_mult;
                      });
}

TEST(SongIdentity, TheHashFollowsEverySampleAndTheLength) {
    SampleBuffer song(10001, 0.25f);
    const std::uint64_t hash = content_hash(song);
    EXPECT_EQ(content_hash(SampleBuffer(10001, 0.25f)), hash);
    for (const std::size_t changed : {std::size_t{0}, std::size_t{5000}, std::size_t{10000}}) {
        SampleBuffer other = song;
        other[changed] = std::nextafter(other[changed], 1.0f);
        EXPECT_NE(content_hash(other), hash) << "sample " << changed;
    }
    song.push_back(0.0f);
    EXPECT_NE(content_hash(song), hash) << "a trailing silent sample";
    EXPECT_NE(content_hash(SampleBuffer{}), content_hash(SampleBuffer{0.0f}));
}

TEST(SongIdentity, TheTextFormReadsBack) {
    for (const std::uint64_t hash : {std::uint64_t{0}, std::uint64_t{0xab}, ~std::uint64_t{0}}) {
        const std::string text = song_id_text(hash);
        EXPECT_EQ(text.size(), 16u);
        EXPECT_EQ(song_id_from_text(text), hash);
    }
    for (const char* bad : {"", "00000000000000AB", "0000000000000g00", "00000000000000abc"}) {
        EXPECT_FALSE(song_id_from_text(bad)) << bad;
    }
}

TEST(SongIdentity, OneSeedGivesOnePatternListWhateverElseWasDrawn) {
    const std::vector<double> energies(500, 0.05);  // spread 2, so x shows the draws
    const std::uint64_t seed = pattern_seed(content_hash(SampleBuffer(100, 0.5f)), 1);
    const auto first = patterns_from_energies(energies, 1, 2048, 44100, seed);
    game_random::uniform(0, 1);
    game_random::index(3);
    const auto second = patterns_from_energies(energies, 1, 2048, 44100, seed);
    EXPECT_TRUE(same_patterns(first, second));
    const std::uint64_t other_band = pattern_seed(content_hash(SampleBuffer(100, 0.5f)), 2);
    EXPECT_NE(other_band, seed);
    EXPECT_FALSE(
        same_patterns(first, patterns_from_energies(energies, 1, 2048, 44100, other_band)));
}

TEST(SongIdentity, SeededDrawsStayInTheirRanges) {
    SeededRandom draws(42);
    for (int i = 0; i < 10000; ++i) {
        const double x = draws.uniform(-2, 2);
        EXPECT_GE(x, -2);
        EXPECT_LT(x, 2);
        EXPECT_LT(draws.index(3), 3u);
    }
}

}  // namespace
