// The band filter and the obstacle patterns: lengths, the bins a band keeps, the exact inverse
// formula, the peak, tones landing in their band, chunk examination, the pattern threshold and
// caps, and the per-song cache giving what a fresh filtering gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/filter.h"
#include "constants.h"
#include "support/audio_test_signals.h"

namespace {

using audio_test::noise;
using audio_test::shared;
using audio_test::tone;

SampleBuffer filtered(const SampleBuffer& song, int band) {
    AudioEngine engine;
    engine.set_song_buffer(shared(song));
    return engine.get_filtered_audio(band);
}

float peak_of(const SampleBuffer& samples) {
    float peak = 0;
    for (float s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    return peak;
}

// The filtered copy straight from the definitions, in double precision: DFT, keep the band's
// bins, inverse of length 2 (B - 1) with the last bin as Nyquist, scale the peak to 0.8.
std::vector<double> filtered_by_formula(const SampleBuffer& x, double low, double high) {
    const std::size_t n = x.size();
    const std::size_t b = n / 2 + 1;
    std::vector<std::complex<double>> bins(b);
    for (std::size_t k = 0; k < b; ++k) {
        const double f = static_cast<double>(k) * 44100.0 / n;
        if (f < low || f >= high) {
            continue;
        }
        for (std::size_t t = 0; t < n; ++t) {
            bins[k] += static_cast<double>(x[t]) *
                       std::polar(1.0, -2.0 * std::numbers::pi * ((k * t) % n) / n);
        }
    }
    const std::size_t m = 2 * (b - 1);
    std::vector<double> y(m);
    double peak = 0;
    for (std::size_t t = 0; t < m; ++t) {
        double sum = bins[0].real() + (t % 2 ? -1.0 : 1.0) * bins[b - 1].real();
        for (std::size_t k = 1; k + 1 < b; ++k) {
            sum += 2.0 *
                   (bins[k] * std::polar(1.0, 2.0 * std::numbers::pi * ((k * t) % m) / m)).real();
        }
        y[t] = sum / m;
        peak = std::max(peak, std::abs(y[t]));
    }
    for (double& v : y) {
        v = v / peak * 0.8;
    }
    return y;
}

TEST(BandFilterTest, LengthOfTheFilteredCopy) {
    struct Case {
        std::size_t song_length, filtered_length;
    };
    for (const Case c : {Case{100'001, 100'000}, Case{100'000, 100'000}, Case{1, 0}, Case{0, 0}}) {
        EXPECT_EQ(filtered(noise(c.song_length, 1), 1).size(), c.filtered_length)
            << "song of " << c.song_length;
    }
}

TEST(BandFilterTest, TwoSamplesGiveTwoZeros) {
    for (int band = 0; band < 4; ++band) {
        EXPECT_EQ(filtered({0.5f, -0.25f}, band), (SampleBuffer{0.0f, 0.0f})) << "band " << band;
    }
}

TEST(BandFilterTest, MatchesTheFormulaOnOddEvenAndPrimeLengths) {
    // 2,047 is odd, so band 3 keeps the last bin, which the inverse takes as Nyquist; 1,031 is
    // prime and 2 * 1,031 has a large prime factor (both chirp-z paths).
    for (const std::size_t n : {2048u, 2047u, 1031u, 2062u}) {
        const SampleBuffer song = noise(n, static_cast<unsigned>(n));
        for (int band = 0; band < 4; ++band) {
            const auto [low, high] = AudioEngine().band_ranges[band];
            const std::vector<double> expected = filtered_by_formula(song, low, high);
            const SampleBuffer actual = filtered(song, band);
            ASSERT_EQ(actual.size(), expected.size());
            double worst = 0;
            for (std::size_t t = 0; t < expected.size(); ++t) {
                worst = std::max(worst, std::abs(actual[t] - expected[t]));
            }
            EXPECT_LT(worst, 2e-4) << "length " << n << ", band " << band;
        }
    }
}

TEST(BandFilterTest, TrebleKeepsBinsUpToButNotTheNyquistBin) {
    const BinRange bins = band_bins(6000, 22050, 44100, 2048);
    EXPECT_EQ(bins.first, 279u);
    EXPECT_EQ(bins.last, 1024u);  // bin 1,024 (exactly 22,050 Hz) is not kept

    // Bin 1,024 (the alternating signal) and bin 278 go; bin 279 stays.
    SampleBuffer song = tone(2048, 279, 2048, 0.3);
    const SampleBuffer below = tone(2048, 278, 2048, 0.3);
    for (std::size_t t = 0; t < song.size(); ++t) {
        song[t] += below[t] + (t % 2 ? -0.3f : 0.3f);
    }
    const SampleBuffer expected = tone(2048, 279, 2048, 0.8);
    const SampleBuffer actual = filtered(song, 3);
    for (std::size_t t = 0; t < expected.size(); ++t) {
        ASSERT_NEAR(actual[t], expected[t], 1e-4) << "sample " << t;
    }
}

TEST(BandFilterTest, PeakIsScaledToEightTenthsAndSilenceStaysZero) {
    EXPECT_NEAR(peak_of(filtered(noise(10'000, 5), 2)), 0.8f, 1e-6);
    const SampleBuffer quiet = filtered(SampleBuffer(10'000, 0.0f), 2);
    EXPECT_EQ(quiet, SampleBuffer(10'000, 0.0f));
}

// With one second of song every bin is 1 Hz wide, so a tone of whole hertz sits on its bin,
// including the band edges (low limits included, high limits excluded).
TEST(BandFilterTest, ToneLandsInItsBandAndNowhereElse) {
    struct Case {
        double hz;
        int band;
    };
    const Case cases[] = {{20, 0},   {100, 0},  {250, 1},   {1000, 1}, {2000, 2},
                          {4000, 2}, {6000, 3}, {10000, 3}, {22049, 3}};
    for (const Case c : cases) {
        const SampleBuffer song = tone(44100, c.hz, 44100, 0.5);
        const SampleBuffer expected = tone(44100, c.hz, 44100, 0.8);
        AudioEngine engine;
        engine.set_song_buffer(shared(song));
        for (int band = 0; band < 4; ++band) {
            // Correlation with the tone: 1 in its band; elsewhere only rounding noise is left
            // (which the filter scales up to the peak too), and it does not look like the tone.
            const SampleBuffer copy = engine.get_filtered_audio(band);
            double dot = 0, copy_energy = 0, tone_energy = 0;
            for (std::size_t t = 0; t < copy.size(); ++t) {
                dot += copy[t] * expected[t];
                copy_energy += copy[t] * copy[t];
                tone_energy += expected[t] * expected[t];
            }
            const double correlation = dot / std::sqrt(copy_energy * tone_energy + 1e-300);
            if (band == c.band) {
                EXPECT_GT(correlation, 0.9999) << c.hz << " Hz in band " << band;
            } else {
                EXPECT_LT(std::abs(correlation), 0.05) << c.hz << " Hz in band " << band;
            }
        }
    }
}

TEST(BandFilterTest, CopyIsTheSameAfterOtherBandsAndFollowsANewSong) {
    const SampleBuffer first_song = noise(50'000, 21);
    const SampleBuffer second_song = noise(50'000, 22);
    AudioEngine engine;
    engine.set_song_buffer(shared(first_song));
    engine.generate_obstacle_patterns(0);
    engine.get_filtered_audio(1);
    EXPECT_EQ(engine.get_filtered_audio(2), filtered(first_song, 2));

    // A new song of the same length replaces every kept copy.
    engine.set_song_buffer(shared(second_song));
    EXPECT_EQ(engine.get_filtered_audio(2), filtered(second_song, 2));
    EXPECT_EQ(engine.get_filtered_audio(0), filtered(second_song, 0));
}

TEST(BandFilterTest, NoSongGivesNothing) {
    AudioEngine engine;
    EXPECT_TRUE(engine.get_filtered_audio(0).empty());
    EXPECT_TRUE(engine.generate_obstacle_patterns(0).empty());
    engine.set_song_buffer(shared({0.5f}));
    EXPECT_TRUE(engine.get_filtered_audio(3).empty());
    EXPECT_TRUE(engine.generate_obstacle_patterns(3).empty());
}

TEST(PatternTest, ChunksExaminedAreAllWholeChunksButTheLast) {
    struct Case {
        std::size_t length, examined;
    };
    for (const Case c : {Case{4095, 0}, Case{4096, 1}, Case{3 * 2048, 2}, Case{3 * 2048 + 7, 2}}) {
        EXPECT_EQ(chunk_energies(noise(c.length, 3), 2048).size(), c.examined)
            << c.length << " samples";
    }
}

TEST(PatternTest, ChunkEnergyIsThePlainSumOfMagnitudes) {
    // A tone of amplitude 0.8 on bin 10 of every chunk: about 0.8 / 2 * 2,048 / 2 through the
    // window's main lobe (bins 9, 10 and 11), about 819.
    const std::vector<double> energies = chunk_energies(tone(3 * 2048, 30, 3 * 2048, 0.8), 2048);
    ASSERT_EQ(energies.size(), 2u);
    EXPECT_NEAR(energies[0], 819.2, 1.0);
    EXPECT_EQ(chunk_energies(SampleBuffer(3 * 2048, 0.0f), 2048), (std::vector<double>{0, 0}));
}

TEST(PatternTest, ThresholdMustBeExceeded) {
    for (int band = 0; band < 4; ++band) {
        const double threshold = 0.005 + 0.002 * band;
        EXPECT_DOUBLE_EQ(pattern_threshold(band), threshold);
        EXPECT_TRUE(patterns_from_energies({threshold}, band, 2048, 44100).empty());
        EXPECT_EQ(
            patterns_from_energies({std::nextafter(threshold, 1.0)}, band, 2048, 44100).size(), 1u);
    }
}

TEST(PatternTest, TimesAreThoseOfThePassingChunks) {
    const std::vector<ObstaclePattern> patterns =
        patterns_from_energies({1.0, 0.0, 1.0, 1.0}, 0, 2048, 44100);
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_DOUBLE_EQ(patterns[0].time_s, 0.0);
    EXPECT_DOUBLE_EQ(patterns[1].time_s, 2 * 2048 / 44100.0);
    EXPECT_NEAR(patterns[2].time_s, 0.139319727, 1e-9);
    EXPECT_NEAR(patterns_from_energies({0.0, 1.0}, 0, 2048, 44100)[0].time_s, 0.046439909, 1e-9);
}

TEST(PatternTest, SpreadAndSizeFollowTheEnergyUpToTheirCaps) {
    struct Case {
        double energy, spread, size;
    };
    for (const Case c : {Case{0.02, 0.8, 0.5}, Case{0.06, 2.4, 0.6}, Case{10, 200, 3.0}}) {
        const std::vector<ObstaclePattern> patterns =
            patterns_from_energies(std::vector<double>(400, c.energy), 0, 2048, 44100);
        double widest = 0;
        for (const ObstaclePattern& p : patterns) {
            EXPECT_DOUBLE_EQ(p.size_mult, c.size) << "energy " << c.energy;
            widest = std::max(widest, std::abs(p.x));
        }
        EXPECT_LE(widest, c.spread) << "energy " << c.energy;
        EXPECT_GT(widest, 0.9 * c.spread) << "energy " << c.energy;
    }
}

TEST(PatternTest, TypesComeFromTheBandsList) {
    for (int band = 0; band < 4; ++band) {
        std::set<int> seen;
        for (const ObstaclePattern& p :
             patterns_from_energies(std::vector<double>(300, 1.0), band, 2048, 44100)) {
            seen.insert(p.obs_type);
        }
        const std::vector<int>& types = BAND_OBSTACLE_TYPES[band];
        EXPECT_EQ(seen, std::set<int>(types.begin(), types.end())) << "band " << band;
    }
    EXPECT_EQ(BAND_OBSTACLE_TYPES[3].size(), 3u);
}

TEST(PatternTest, AToneMakesAPatternAtEveryExaminedChunkOfItsBand) {
    AudioEngine engine;
    engine.set_song_buffer(shared(tone(4 * 2048, 4 * 46, 4 * 2048, 0.5)));  // bin 46: 1 kHz
    const std::vector<ObstaclePattern> patterns = engine.generate_obstacle_patterns(1);
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_DOUBLE_EQ(patterns[2].time_s, 2 * 2048 / 44100.0);

    engine.set_song_buffer(shared(SampleBuffer(4 * 2048, 0.0f)));
    EXPECT_TRUE(engine.generate_obstacle_patterns(1).empty());
}

TEST(PatternTest, LevelIsAQuarterOfTheSong) {
    AudioEngine engine;
    engine.duration = 200.0;
    EXPECT_DOUBLE_EQ(engine.get_band_level_duration(2), 50.0);
    EXPECT_DOUBLE_EQ(engine.get_band_level_duration(0, 100.0), 25.0);
}

}  // namespace
