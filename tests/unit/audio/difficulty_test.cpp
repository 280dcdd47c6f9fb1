// The difficulties: Steady and Relaxed keep nested subsets of Intense's patterns, strongest first,
// and never more than 6 and 2 in any second; on a song of real length through the engine's own
// generator, and on small lists where the choice can be checked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/difficulty.h"

namespace {

bool contains(const std::vector<ObstaclePattern>& list, const ObstaclePattern& p) {
    return std::any_of(list.begin(), list.end(), [&p](const ObstaclePattern& q) {
        return q.time_s == p.time_s && q.obs_type == p.obs_type && q.x == p.x &&
               q.size_mult == p.size_mult;
    });
}

bool is_subset(const std::vector<ObstaclePattern>& part,
               const std::vector<ObstaclePattern>& whole) {
    return std::all_of(part.begin(), part.end(),
                       [&whole](const ObstaclePattern& p) { return contains(whole, p); });
}

// The most patterns in any window of one second, its ends included.
std::size_t most_in_a_second(const std::vector<ObstaclePattern>& list) {
    std::size_t most = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < list.size(); ++last) {
        while (list[last].time_s - list[first].time_s > 1.0) {
            ++first;
        }
        most = std::max(most, last - first + 1);
    }
    return most;
}

ObstaclePattern at_chunk(int chunk, double energy) {
    return {chunk * 2048 / 44100.0, 0, 0, 1, energy};
}

// A song of three and a half minutes: a kick on every beat at 128 bpm, a bass line, hi-hats
// between the beats and noise that swells and fades, so each band has loud and quiet chunks.
SampleBuffer real_length_song() {
    constexpr int RATE = 44100;
    constexpr double SECONDS = 210;
    SampleBuffer song(static_cast<std::size_t>(RATE * SECONDS));
    std::mt19937 noise(5);
    std::uniform_real_distribution<float> uniform(-1, 1);
    const double beat = 60.0 / 128;
    for (std::size_t i = 0; i < song.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double in_beat = std::fmod(t, beat);
        const double kick = std::exp(-in_beat * 30) * std::sin(2 * M_PI * 60 * in_beat);
        const double bass = 0.3 * std::sin(2 * M_PI * (55 + 20 * std::floor(t / 4)) * t);
        const double hat_phase = std::fmod(t + beat / 2, beat);
        const double hat = 0.2 * std::exp(-hat_phase * 80) * uniform(noise);
        const double swell = 0.1 * (0.5 + 0.5 * std::sin(2 * M_PI * t / 7)) * uniform(noise);
        song[i] = static_cast<float>(0.5 * kick + bass + hat + swell);
    }
    return song;
}

TEST(Difficulty, OnARealLengthSongTheDifficultiesNestAndKeepTheirCaps) {
    AudioEngine engine;
    engine.set_song_buffer(std::make_shared<const SampleBuffer>(real_length_song()));
    for (int band = 0; band < 4; ++band) {
        const std::vector<ObstaclePattern> intense = engine.generate_obstacle_patterns(band);
        const std::vector<ObstaclePattern> steady =
            patterns_for_difficulty(intense, Difficulty::Steady);
        const std::vector<ObstaclePattern> relaxed =
            patterns_for_difficulty(intense, Difficulty::Relaxed);
        ASSERT_GT(intense.size(), 1000u) << "band " << band;
        EXPECT_TRUE(is_subset(steady, intense)) << "band " << band;
        EXPECT_TRUE(is_subset(relaxed, steady)) << "band " << band;
        EXPECT_LE(most_in_a_second(steady), most_patterns_per_second(Difficulty::Steady))
            << "band " << band;
        EXPECT_LE(most_in_a_second(relaxed), most_patterns_per_second(Difficulty::Relaxed))
            << "band " << band;
        // Caps, not thin air: the thinned lists stay close to their caps on a busy song.
        EXPECT_GT(static_cast<double>(steady.size()) / 210, 4.5) << "band " << band;
        EXPECT_GT(static_cast<double>(relaxed.size()) / 210, 1.2) << "band " << band;
        std::printf("band %d: Intense %.2f/s, Steady %.2f/s, Relaxed %.2f/s over 210 s\n", band,
                    intense.size() / 210.0, steady.size() / 210.0, relaxed.size() / 210.0);
    }
}

// The chunks a difficulty keeps of a list, by chunk number.
std::vector<int> kept_chunks(const std::vector<ObstaclePattern>& list, Difficulty difficulty) {
    std::vector<int> chunks;
    for (const ObstaclePattern& p : patterns_for_difficulty(list, difficulty)) {
        chunks.push_back(static_cast<int>(std::lround(p.time_s * 44100 / 2048)));
    }
    return chunks;
}

TEST(Difficulty, TheStrongestChunksWinTheirNeighbourhood) {
    // Chunks 0-10 in a row (0.46 s), louder towards the end, chunk 5 the loudest. Steady keeps 5,
    // then the loudest that lie 2 chunks (0.093 s) or more from every kept one: 10, 8, 3, 1.
    // Relaxed keeps only 5: the others lie within 0.25 s of it, or would be its third in a second.
    std::vector<ObstaclePattern> row;
    for (int chunk = 0; chunk <= 10; ++chunk) {
        row.push_back(at_chunk(chunk, chunk == 5 ? 10.0 : 1.0 + 0.01 * chunk));
    }
    EXPECT_EQ(kept_chunks(row, Difficulty::Steady), (std::vector<int>{1, 3, 5, 8, 10}));
    EXPECT_EQ(kept_chunks(row, Difficulty::Relaxed), (std::vector<int>{5}));
    EXPECT_EQ(patterns_for_difficulty(row, Difficulty::Intense).size(), row.size());
}

TEST(Difficulty, ASecondHoldsNoMoreThanItsCapAndTiesGoToTheEarlierChunk) {
    // A loud chunk every 3 chunks (0.139 s) for 2 s: 7 fall in one second, and Steady must drop
    // one of each 7 while all are equally loud; Relaxed keeps two a second, the earliest first.
    std::vector<ObstaclePattern> even;
    for (int chunk = 0; chunk < 44; chunk += 3) {
        even.push_back(at_chunk(chunk, 1.0));
    }
    const std::vector<int> steady = kept_chunks(even, Difficulty::Steady);
    EXPECT_EQ(steady.front(), 0);
    EXPECT_LE(most_in_a_second(patterns_for_difficulty(even, Difficulty::Steady)), 6u);
    EXPECT_EQ(kept_chunks(even, Difficulty::Relaxed).front(), 0);
    EXPECT_LE(most_in_a_second(patterns_for_difficulty(even, Difficulty::Relaxed)), 2u);
    EXPECT_TRUE(patterns_for_difficulty({}, Difficulty::Relaxed).empty());
}

}  // namespace
