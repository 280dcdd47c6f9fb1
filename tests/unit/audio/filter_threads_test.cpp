// The band filter gives the same bands, to the last bit, whether its transforms share their work
// with a second thread or run every piece on the calling thread.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audio_engine.h"
#include "audio/filter.h"
#include "platform/fft/fft_parallel.h"
#include "support/audio_test_signals.h"

namespace {

// Restores the default when a test ends, however it ends.
struct OneThread {
    OneThread() { fft::use_second_thread(false); }
    ~OneThread() { fft::use_second_thread(true); }
};

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(BandFilterThreads, TwoThreadsGiveTheOneThreadBandsExactly) {
    // Nine seconds of an odd length: every transform is long enough to be split, and the
    // band passes run many blocks on each thread.
    const std::size_t length = 9 * 44100 + 7;
    SampleBuffer song = audio_test::noise(length, 11);
    const SampleBuffer bass = audio_test::tone(length, 110.0 * length / 44100, length, 0.5);
    for (std::size_t t = 0; t < length; ++t) {
        song[t] = 0.3f * song[t] + bass[t];
    }
    const BandFilterSettings settings{44100, 2048, AudioEngine().band_ranges};
    const std::size_t kept = length / 3;

    const SongBands two = filter_bands(audio_test::shared(song), settings, kept);
    SongBands one;
    {
        const OneThread guard;
        one = filter_bands(audio_test::shared(song), settings, kept);
    }
    for (std::size_t band = 0; band < two.size(); ++band) {
        SCOPED_TRACE(band);
        ASSERT_EQ(two[band].samples->size(), kept);
        EXPECT_TRUE(same_bits(*two[band].samples, *one[band].samples));
        ASSERT_FALSE(two[band].chunk_energies.empty());
        EXPECT_TRUE(same_bits(two[band].chunk_energies, one[band].chunk_energies));
    }
}

}  // namespace
