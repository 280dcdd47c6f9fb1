// The band filter and the obstacle patterns: lengths, the bins a band keeps, agreement with a
// double-precision reference (the formulas on short songs, FFTW in double on song-sized ones of
// awkward lengths), the peak, tones landing in their band, chunk examination, the pattern
// threshold and caps; and what the engine keeps of a song: the part a level plays, identical to
// the start of the whole copy, on which a level plays, analyses and completes as on the whole copy.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "audio/analysis.h"
#include "audio/audio_engine.h"
#include "audio/filter.h"
#include "audio/loaded_song.h"
#include "audio/patterns.h"
#include "constants.h"
#include "support/audio_test_signals.h"

namespace {

using audio_test::noise;
using audio_test::shared;
using audio_test::tone;

constexpr std::size_t WHOLE = std::numeric_limits<std::size_t>::max();

BandFilterSettings settings() {
    return {44100, 2048, AudioEngine().band_ranges};
}

// The four whole band-filtered copies, with their chunk energies.
SongBands whole_bands(const SampleBuffer& song) {
    return filter_bands(shared(song), settings(), WHOLE);
}

SampleBuffer filtered(const SampleBuffer& song, int band) {
    return *whole_bands(song)[band].samples;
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
        y[t] = sum;
        peak = std::max(peak, std::abs(sum));
    }
    for (double& v : y) {
        v = v / peak * 0.8;
    }
    return y;
}

// The same in double precision through FFTW, for songs too long for the formulas: an independent
// path (whole-length double transforms) to the same definition.
std::vector<double> filtered_by_double_fftw(const SampleBuffer& x, BinRange bins) {
    const int n = static_cast<int>(x.size());
    const std::size_t b = x.size() / 2 + 1;
    std::vector<double> input(x.begin(), x.end());
    std::vector<std::complex<double>> spectrum(b);
    fftw_plan forward = fftw_plan_dft_r2c_1d(
        n, input.data(), reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
    fftw_execute(forward);
    fftw_destroy_plan(forward);
    for (std::size_t k = 0; k < b; ++k) {
        if (k < bins.first || k >= bins.last) {
            spectrum[k] = 0;
        }
    }
    std::vector<double> y(2 * (b - 1));
    fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(y.size()),
                                             reinterpret_cast<fftw_complex*>(spectrum.data()),
                                             y.data(), FFTW_ESTIMATE);
    fftw_execute(inverse);
    fftw_destroy_plan(inverse);
    double peak = 0;
    for (double v : y) {
        peak = std::max(peak, std::abs(v));
    }
    for (double& v : y) {
        v = v / peak * 0.8;
    }
    return y;
}

double largest_difference(const SampleBuffer& actual, const std::vector<double>& expected) {
    double worst = 0;
    for (std::size_t t = 0; t < expected.size(); ++t) {
        worst = std::max(worst, std::abs(actual[t] - expected[t]));
    }
    return worst;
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
    // prime and 2,062 = 2 * 1,031 is even with a large prime factor.
    for (const std::size_t n : {2048u, 2047u, 1031u, 2062u}) {
        const SampleBuffer song = noise(n, static_cast<unsigned>(n));
        const SongBands bands = whole_bands(song);
        for (int band = 0; band < 4; ++band) {
            const auto [low, high] = AudioEngine().band_ranges[band];
            const std::vector<double> expected = filtered_by_formula(song, low, high);
            const SampleBuffer& actual = *bands[band].samples;
            ASSERT_EQ(actual.size(), expected.size());
            EXPECT_LT(largest_difference(actual, expected), 2e-6) << n << ", band " << band;
        }
    }
}

// Song-sized lengths that no transform of their own length is fast for: 2 * 100,003 (even, a large
// prime factor) and the prime 200,003. Samples and chunk energies as the double reference gives
// them, about 1e-6 of the peak.
TEST(BandFilterTest, MatchesTheDoubleReferenceOnAwkwardSongLengths) {
    for (const std::size_t n : {200'006u, 200'003u}) {
        SampleBuffer song = noise(n, 9);
        const SampleBuffer bass = tone(n, 4410, n, 0.5);  // a strong tone low in band 0
        for (std::size_t t = 0; t < n; ++t) {
            song[t] = 0.4f * song[t] + bass[t];
        }
        const SongBands bands = whole_bands(song);
        fft::RealDft chunk(2048);
        const std::vector<double> window = fft::hann_window(2048);
        for (int band = 0; band < 4; ++band) {
            const auto [low, high] = AudioEngine().band_ranges[band];
            const std::vector<double> expected =
                filtered_by_double_fftw(song, band_bins(low, high, 44100, n));
            ASSERT_EQ(bands[band].samples->size(), expected.size());
            EXPECT_LT(largest_difference(*bands[band].samples, expected), 2e-6)
                << n << ", band " << band;
            const std::vector<double>& energies = bands[band].chunk_energies;
            ASSERT_EQ(energies.size(), expected.size() / 2048 - 1);
            for (std::size_t i = 0; i < energies.size(); ++i) {
                for (int t = 0; t < 2048; ++t) {
                    chunk.input()[t] = expected[i * 2048 + t] * window[t];
                }
                const fft::ComplexD* spectrum = chunk.forward();
                double energy = 0;
                for (int k = 0; k <= 1024; ++k) {
                    energy += std::abs(spectrum[k]);
                }
                ASSERT_NEAR(energies[i], energy, 2e-5 * energy) << n << ", band " << band;
            }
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
        const SongBands bands = whole_bands(tone(44100, c.hz, 44100, 0.5));
        const SampleBuffer expected = tone(44100, c.hz, 44100, 0.8);
        for (int band = 0; band < 4; ++band) {
            // Correlation with the tone: 1 in its band; elsewhere only rounding noise is left
            // (which the filter scales up to the peak too), and it does not look like the tone.
            const SampleBuffer& copy = *bands[band].samples;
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

TEST(KeptBandTest, PlayableLengthIsAQuarterPlusWhatIsReadPastIt) {
    struct Case {
        std::size_t song_length, playable;
    };
    // A quarter rounded up, plus half a second and a block of output ahead of the listener, the
    // longest audio offset (half a second) and one analysis window; never past the copy.
    constexpr std::size_t PAST_THE_END = 22'050 + 1'024 + 22'050 + 2'048;
    const Case cases[] = {{0, 0},
                          {1, 0},
                          {2, 2},
                          {100'001, 25'001 + PAST_THE_END},
                          {80'000, 20'000 + PAST_THE_END},
                          {30'001, 30'000},
                          {100'000, 25'000 + PAST_THE_END},
                          {10'584'000, 2'646'000 + PAST_THE_END}};
    for (const Case c : cases) {
        EXPECT_EQ(playable_length(c.song_length, 2048), c.playable) << c.song_length;
    }
}

// What a level plays is the start of the whole copy, bit for bit, and it comes with the same
// chunk energies: the kept part changes nothing but where the copy ends.
TEST(KeptBandTest, PlayablePartIsTheStartOfTheWholeCopy) {
    const SampleBuffer song = noise(3 * 44100 + 1, 4);
    const SongBands whole = whole_bands(song);
    AudioEngine engine;
    engine.set_song_buffer(shared(song));
    for (int band = 0; band < 4; ++band) {
        const SharedSamples played = engine.get_filtered_audio(band);
        ASSERT_EQ(played->size(), playable_length(song.size(), 2048));
        const SampleBuffer& copy = *whole[band].samples;
        EXPECT_TRUE(std::equal(played->begin(), played->end(), copy.begin())) << "band " << band;
        EXPECT_EQ(filter_bands(shared(song), settings(), played->size())[band].chunk_energies,
                  whole[band].chunk_energies)
            << "band " << band;
        // A level start shares the kept part; it does not copy it.
        EXPECT_EQ(engine.get_filtered_audio(band), played);
    }
}

// A level on the kept part and one on the whole copy: the same blocks reach the output, the live
// analysis sees the same windows, and the level ends on the same block, whether the frame loop
// keeps up with the output or the output runs ahead of it (by up to 16 blocks, a third of a
// second, as an output with that much latency does).
TEST(KeptBandTest, ALevelPlaysAnalysesAndCompletesAsOnTheWholeCopy) {
    const SampleBuffer song = noise(2 * 44100 + 17, 6);
    const SampleBuffer whole = filtered(song, 2);
    for (const int blocks_per_frame : {1, 2, 16}) {
        AudioEngine kept;
        kept.set_song_buffer(shared(song));
        AudioEngine reference;
        reference.set_audio_buffer(shared(whole));
        kept.set_audio_buffer(kept.get_filtered_audio(2));
        for (AudioEngine* engine : {&kept, &reference}) {
            engine->duration = static_cast<double>(song.size()) / 44100;
            engine->samples_played = 0;
            engine->is_playing = true;
            engine->is_paused = false;
        }
        const double level_end = kept.get_band_level_duration(2);
        int frames = 0;
        for (;; ++frames) {
            for (int b = 0; b < blocks_per_frame; ++b) {
                SampleBuffer from_kept(1024), from_whole(1024);
                kept.fill_output_block(from_kept.data(), 1024, 0);
                reference.fill_output_block(from_whole.data(), 1024, 0);
                ASSERT_EQ(from_kept, from_whole) << "frame " << frames;
            }
            const auto live = kept.analyze_fft();
            const auto live_whole = reference.analyze_fft();
            ASSERT_EQ(live.has_value(), live_whole.has_value()) << "frame " << frames;
            if (live) {
                ASSERT_EQ(live->band_energies, live_whole->band_energies) << "frame " << frames;
            }
            ASSERT_EQ(kept.is_playing.load(), reference.is_playing.load()) << "frame " << frames;
            const double position = kept.get_position();
            ASSERT_EQ(position, reference.get_position()) << "frame " << frames;
            if (position >= level_end) {
                break;
            }
        }
        EXPECT_GT(frames, 0);
        EXPECT_TRUE(kept.is_playing) << "the level ends before its part runs out";
    }
}

TEST(KeptBandTest, TheSongsSamplesGoOnceItsBandsAreFiltered) {
    AudioEngine engine;
    engine.set_song_buffer(shared(noise(50'000, 2)));
    EXPECT_EQ(engine.song_buffer()->size(), 50'000u);
    engine.generate_obstacle_patterns(0);
    EXPECT_TRUE(engine.song_buffer()->empty());
    EXPECT_EQ(engine.song_length(), 50'000u);
    EXPECT_EQ(engine.get_filtered_audio(3)->size(), playable_length(50'000, 2048));
}

TEST(KeptBandTest, CopyIsTheSameAfterOtherBandsAndFollowsANewSong) {
    const SampleBuffer first_song = noise(50'000, 21);
    const SampleBuffer second_song = noise(50'000, 22);
    const std::size_t kept = playable_length(50'000, 2048);
    const auto start_of = [kept](const SampleBuffer& copy) {
        return SampleBuffer(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(kept));
    };
    AudioEngine engine;
    engine.set_song_buffer(shared(first_song));
    engine.generate_obstacle_patterns(0);
    engine.get_filtered_audio(1);
    EXPECT_EQ(*engine.get_filtered_audio(2), start_of(filtered(first_song, 2)));

    // A new song of the same length replaces every kept copy.
    engine.set_song_buffer(shared(second_song));
    EXPECT_EQ(*engine.get_filtered_audio(2), start_of(filtered(second_song, 2)));
    EXPECT_EQ(*engine.get_filtered_audio(0), start_of(filtered(second_song, 0)));
}

TEST(KeptBandTest, NoSongGivesNothing) {
    AudioEngine engine;
    EXPECT_TRUE(engine.get_filtered_audio(0)->empty());
    EXPECT_TRUE(engine.generate_obstacle_patterns(0).empty());
    engine.set_song_buffer(shared({0.5f}));
    EXPECT_TRUE(engine.get_filtered_audio(3)->empty());
    EXPECT_TRUE(engine.generate_obstacle_patterns(3).empty());
}

TEST(PatternTest, ChunksExaminedAreAllWholeChunksButTheLast) {
    struct Case {
        std::size_t length, examined;
    };
    // The copy of an odd song is one sample shorter: 4,097 samples make a copy of 4,096.
    for (const Case c :
         {Case{4095, 0}, Case{4096, 1}, Case{4097, 1}, Case{3 * 2048, 2}, Case{3 * 2048 + 7, 2}}) {
        for (const BandCopy& band : whole_bands(noise(c.length, 3))) {
            EXPECT_EQ(band.chunk_energies.size(), c.examined) << c.length << " samples";
        }
    }
}

TEST(PatternTest, ChunkEnergyIsThePlainSumOfMagnitudes) {
    // A tone on bin 10 of every chunk (215 Hz, band 0), filtered to amplitude 0.8: about 0.8 / 2
    // * 2,048 / 2 through the window's main lobe (bins 9, 10 and 11), about 819.
    const SongBands bands = whole_bands(tone(3 * 2048, 30, 3 * 2048, 0.5));
    ASSERT_EQ(bands[0].chunk_energies.size(), 2u);
    EXPECT_NEAR(bands[0].chunk_energies[0], 819.2, 1.0);
    EXPECT_EQ(whole_bands(SampleBuffer(3 * 2048, 0.0f))[0].chunk_energies,
              (std::vector<double>{0, 0}));
}

TEST(PatternTest, ThresholdMustBeExceeded) {
    for (int band = 0; band < 4; ++band) {
        const double threshold = 0.005 + 0.002 * band;
        EXPECT_DOUBLE_EQ(pattern_threshold(band), threshold);
        EXPECT_TRUE(patterns_from_energies({threshold}, band, 2048, 44100, 1).empty());
        EXPECT_EQ(
            patterns_from_energies({std::nextafter(threshold, 1.0)}, band, 2048, 44100, 1).size(),
            1u);
    }
}

TEST(PatternTest, TimesAreThoseOfThePassingChunks) {
    const std::vector<ObstaclePattern> patterns =
        patterns_from_energies({1.0, 0.0, 1.0, 1.0}, 0, 2048, 44100, 1);
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_DOUBLE_EQ(patterns[0].time_s, 0.0);
    EXPECT_DOUBLE_EQ(patterns[1].time_s, 2 * 2048 / 44100.0);
    EXPECT_NEAR(patterns[2].time_s, 0.139319727, 1e-9);
    EXPECT_NEAR(patterns_from_energies({0.0, 1.0}, 0, 2048, 44100, 1)[0].time_s, 0.046439909, 1e-9);
}

TEST(PatternTest, SpreadAndSizeFollowTheEnergyUpToTheirCaps) {
    struct Case {
        double energy, spread, size;
    };
    for (const Case c : {Case{0.02, 0.8, 0.5}, Case{0.06, 2.4, 0.6}, Case{10, 200, 3.0}}) {
        const std::vector<ObstaclePattern> patterns =
            patterns_from_energies(std::vector<double>(400, c.energy), 0, 2048, 44100, 1);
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
             patterns_from_energies(std::vector<double>(300, 1.0), band, 2048, 44100, 1)) {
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
