// The live spectrum: band energies of known tones, beat decisions against the history, the
// history's length, and which windows of a playing buffer can be analysed.
#include <gtest/gtest.h>

#include <vector>

#include "audio/analysis.h"
#include "audio/audio_engine.h"
#include "support/audio_test_signals.h"

namespace {

using audio_test::shared;
using audio_test::tone;

// Playback buffer of a tone on bin `bin` of the 2,048-point window.
void play_tone(AudioEngine& engine, double bin, double amplitude) {
    // The tone is exactly one window long and makes `bin` whole cycles in it, so its energy stays
    // around that bin.
    engine.set_audio_buffer(shared(tone(2048, bin, 2048, amplitude)));
    // Position 0 is the only one from which a whole window can be read out of this buffer.
    engine.samples_played = 0;
}

TEST(LiveAnalysisTest, ToneOnBinTenFallsInTheBassBand) {
    AudioEngine engine;
    play_tone(engine, 10, 0.8);
    const std::optional<SpectrumSnapshot> snapshot = engine.analyze_fft();
    ASSERT_TRUE(snapshot);
    // A tone centred on a bin gives about half its amplitude as band energy: 0.8 gives 0.4. The
    // little in band 1 is leakage from bin 10 past the edge at bin 12.
    EXPECT_NEAR(snapshot->band_energies[0], 0.4000, 1e-4);
    EXPECT_NEAR(snapshot->band_energies[1], 0.00007, 0.00001);
    EXPECT_LT(snapshot->band_energies[2], 1e-6);
    EXPECT_LT(snapshot->band_energies[3], 1e-6);
    EXPECT_DOUBLE_EQ(snapshot->overall, snapshot->band_energies[0] + snapshot->band_energies[1] +
                                            snapshot->band_energies[2] +
                                            snapshot->band_energies[3]);
    EXPECT_EQ(engine.band_energies, snapshot->band_energies);
}

TEST(LiveAnalysisTest, BandBinsOfTheLiveWindow) {
    // Pairs are half-open, so neighbouring bands share an edge but no bin. Bins are 44100 / 2048 =
    // 21.53 Hz apart: bin 278 lies at 5,986 Hz and bin 279 at 6,008 Hz, so a band from 6,000 Hz
    // starts at 279.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {1, 12}, {12, 93}, {93, 279}, {279, 1024}};
    const AudioEngine engine;
    for (std::size_t band = 0; band < 4; ++band) {
        const auto [low, high] = engine.band_ranges[band];
        const BinRange bins = band_bins(low, high, 44100, 2048);
        EXPECT_EQ(bins.first, expected[band].first) << "band " << band;
        EXPECT_EQ(bins.last, expected[band].second) << "band " << band;
    }
    EXPECT_DOUBLE_EQ(engine.freq_bins[1], 21.533203125);
    EXPECT_EQ(engine.freq_bins.size(), 1025u);
}

TEST(LiveAnalysisTest, JumpAboveTheRecentMeanIsABeat) {
    AudioEngine engine;
    // One short of the 43 values kept, so the new energy fits without pushing one out. Even with
    // it counted, the mean is (42 * 0.01 + 0.02) / 43 = 0.01023, and 0.02 is about 1.95 times
    // that, above the 1.5 needed.
    engine.energy_history[0].assign(42, 0.01);
    play_tone(engine, 10, 0.04);  // band 0 energy about 0.02
    const std::optional<SpectrumSnapshot> snapshot = engine.analyze_fft();
    ASSERT_TRUE(snapshot);
    EXPECT_NEAR(snapshot->band_energies[0], 0.02, 1e-5);
    EXPECT_TRUE(snapshot->beats[0]);
    EXPECT_TRUE(engine.beat_detected[0]);
    EXPECT_EQ(engine.energy_history[0].size(), 43u);
    EXPECT_FALSE(snapshot->beats[3]);  // a first value never makes a beat
}

TEST(LiveAnalysisTest, BeatDecision) {
    struct Case {
        const char* name;
        double energy, mean;
        bool beat;
    };
    // Both limits are strict: the energy must exceed 1.5 times the mean, and the mean must exceed
    // 0.001. The third row uses values that binary floating point holds exactly, so it tests true
    // equality; the second and last have ratios of 2 and 10 and fail on the mean alone.
    const Case cases[] = {
        {"ratio 1.95", 0.02, 0.0102325, true},
        {"quiet mean", 0.0018, 0.0009, false},
        {"ratio exactly 1.5", 0.0234375, 0.015625, false},
        {"mean exactly 0.001", 0.01, 0.001, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_beat(c.energy, c.mean, 1.5), c.beat) << c.name;
    }
}

TEST(LiveAnalysisTest, HistoryKeepsTheLatestFortyThree) {
    AudioEngine engine;
    std::vector<double> energies;
    for (int i = 1; i <= 44; ++i) {
        // A different amplitude each time makes the energies distinguishable, so the ends of the
        // history show which value was dropped. Replacing the buffer must not clear the history.
        play_tone(engine, 10, 0.001 * i);
        ASSERT_TRUE(engine.analyze_fft());
        energies.push_back(engine.band_energies[0]);
    }
    ASSERT_EQ(engine.energy_history[0].size(), 43u);
    // With 44 values for 43 places the oldest, energies[0], is gone and the second is now in
    // front.
    EXPECT_EQ(engine.energy_history[0].front(), energies[1]);
    EXPECT_EQ(engine.energy_history[0].back(), energies[43]);
}

TEST(LiveAnalysisTest, OnlyWholeWindowsAreAnalysedAsThePlaybackMoves) {
    AudioEngine engine;
    engine.set_audio_buffer(shared(tone(4000, 10, 2048, 0.5)));
    engine.is_playing = true;
    std::vector<float> block(1024);
    std::vector<bool> analysed;
    for (int frame = 0; frame < 4; ++frame) {
        // Analysis comes before the block that moves playback on, so windows start at 0, 1,024,
        // 2,048 and 3,072. The second ends at 3,072 of 4,000 samples; the third would need 4,096.
        analysed.push_back(engine.analyze_fft().has_value());
        engine.fill_output_block(block.data(), block.size(), 0);
    }
    EXPECT_EQ(analysed, (std::vector<bool>{true, true, false, false}));
}

TEST(LiveAnalysisTest, NoWindowLeftChangesNothing) {
    AudioEngine engine;
    play_tone(engine, 10, 0.8);
    ASSERT_TRUE(engine.analyze_fft());
    const std::array<double, 4> energies = engine.band_energies;
    // One sample on, the window would end at 2,049 in a buffer of 2,048. The last energies stay,
    // and the history gains no entry.
    engine.samples_played = 1;
    EXPECT_FALSE(engine.analyze_fft());
    EXPECT_EQ(engine.band_energies, energies);
    EXPECT_EQ(engine.energy_history[0].size(), 1u);

    engine.set_audio_buffer(nullptr);
    engine.samples_played = 0;
    EXPECT_FALSE(engine.analyze_fft());
}

TEST(LiveAnalysisTest, ScaledBandEnergy) {
    AudioEngine engine;
    engine.band_energies = {0.01, 0.03, 0.0, 0.0};
    // 0.01 is scaled to 0.5, while 0.03, three times as much, stops at the cap of 1. Band numbers
    // outside 0 to 3 give 0 instead of reading past the array.
    EXPECT_DOUBLE_EQ(engine.get_current_band_energy(0), 0.5);
    EXPECT_DOUBLE_EQ(engine.get_current_band_energy(1), 1.0);
    EXPECT_DOUBLE_EQ(engine.get_current_band_energy(4), 0.0);
    EXPECT_DOUBLE_EQ(engine.get_current_band_energy(-1), 0.0);
}

}  // namespace
