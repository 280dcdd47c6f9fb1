// The music volume scales what the output is handed, and only that: the live analysis reads the
// samples themselves and sees the same spectrum at any volume.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/audio_engine.h"

namespace {

// A sine of amplitude 0.5 that moves 0.05 radians a sample, about 126 samples a cycle, so the
// 1,024-sample block read below holds some eight cycles.
std::shared_ptr<const SampleBuffer> tone() {
    auto samples = std::make_shared<SampleBuffer>(8192);
    for (std::size_t i = 0; i < samples->size(); ++i) {
        (*samples)[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    return samples;
}

TEST(MusicVolume, ScalesTheOutputAndNotTheAnalysis) {
    std::vector<double> energies;
    // A new engine for each gain starts every round from the same state. Full volume comes first,
    // so energies[0] is the unscaled reference.
    for (const double gain : {1.0, 0.3, 0.0}) {
        AudioEngine engine;
        const auto samples = tone();
        engine.set_audio_buffer(samples);
        engine.set_music_volume(gain);
        std::vector<float> out(1024);
        engine.fill_output_block(out.data(), out.size(), 0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_FLOAT_EQ(out[i], (*samples)[i] * static_cast<float>(gain)) << "gain " << gain;
        }
        // Nothing here calls play_audio, so the flag is set by hand before the analysis.
        engine.is_playing = true;
        const std::optional<SpectrumSnapshot> spectrum = engine.analyze_fft();
        ASSERT_TRUE(spectrum);
        energies.push_back(spectrum->overall);
    }
    // Exact equality is meant: even at gain 0, where the block handed out was all zeros, the
    // overall energy may not differ in the last digit.
    EXPECT_EQ(energies[1], energies[0]);
    EXPECT_EQ(energies[2], energies[0]);
}

TEST(MusicVolume, StaysBetweenSilentAndAsDecoded) {
    AudioEngine engine;
    engine.set_music_volume(1.7);
    EXPECT_EQ(engine.music_gain.load(), 1.0f);
    engine.set_music_volume(-0.2);
    EXPECT_EQ(engine.music_gain.load(), 0.0f);
}

}  // namespace
