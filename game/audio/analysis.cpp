// The live spectrum of the samples about to play, and beat detection against each band's recent
// energies.
#include "audio/analysis.h"

#include "audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// Counted in analysed frames, not seconds: the span of time it covers depends on how often
// analyze_fft is called.
constexpr std::size_t HISTORY_LENGTH = 43;
constexpr double QUIET_MEAN = 0.001;
constexpr double SCALED_ENERGY_GAIN = 50.0;

// Rounds hz to a whole number, then takes the ceiling of hz * length / sample_rate by adding
// sample_rate - 1 before dividing. For 250 Hz, 44,100 and 2,048: 512,000 / 44,100 is 11.6, so bin
// 12.
std::size_t first_bin_at_or_above(double hz, int sample_rate, std::size_t length) {
    const auto limit =
        static_cast<std::int64_t>(std::llround(hz)) * static_cast<std::int64_t>(length);
    return static_cast<std::size_t>((limit + sample_rate - 1) / sample_rate);
}

}  // namespace

// One band's end is the next band's start, so adjoining bands share no bin. With 2,048 samples at
// 44,100 Hz, 20 to 250 Hz gives [1, 12) and 250 to 2,000 Hz gives [12, 93).
BinRange band_bins(double low_hz, double high_hz, int sample_rate, std::size_t length) {
    const std::size_t bin_count = length / 2 + 1;
    const std::size_t first =
        std::min(first_bin_at_or_above(low_hz, sample_rate, length), bin_count);
    const std::size_t last =
        std::min(first_bin_at_or_above(high_hz, sample_rate, length), bin_count);
    // Limits given in the wrong order yield an empty range rather than one whose last lies before
    // its first.
    return {first, std::max(first, last)};
}

// The quiet test comes first, so a mean of zero is never divided by. With 42 energies of 0.01 and
// a latest of 0.02 the mean is about 0.0102 and the ratio about 1.95, a beat at a threshold of
// 1.5.
bool is_beat(double energy, double history_mean, double threshold) {
    return history_mean > QUIET_MEAN && energy / history_mean > threshold;
}

LiveAnalysis::LiveAnalysis(int fft_size, int sample_rate,
                           const std::array<std::pair<double, double>, 4>& band_ranges)
    : window(fft::hann_window(fft_size)), dft(fft_size) {
    for (std::size_t band = 0; band < bins_of_band.size(); ++band) {
        const auto [low, high] = band_ranges[band];
        bins_of_band[band] = band_bins(low, high, sample_rate, static_cast<std::size_t>(fft_size));
    }
}

std::optional<SpectrumSnapshot> AudioEngine::analyze_fft() {
    const SharedSamples samples = audio_buffer();
    const auto start = static_cast<std::int64_t>(heard_sample());
    // The whole window must lie inside the buffer. Returning here leaves the energies, beats and
    // history of the previous analysis in place.
    if (start < 0 || start + fft_size > static_cast<std::int64_t>(samples->size())) {
        return std::nullopt;
    }
    LiveAnalysis& live = *live_analysis_;
    const float* window_samples = samples->data() + start;
    double* input = live.dft.input();
    for (int t = 0; t < fft_size; ++t) {
        input[t] = window_samples[t] * live.window[t];
    }
    const fft::ComplexD* spectrum = live.dft.forward();

    for (std::size_t band = 0; band < band_energies.size(); ++band) {
        double magnitude_sum = 0.0;
        for (std::size_t k = live.bins_of_band[band].first; k < live.bins_of_band[band].last; ++k) {
            const double re = spectrum[k].real();
            const double im = spectrum[k].imag();
            magnitude_sum += std::sqrt(re * re + im * im);
        }
        const double energy = magnitude_sum / fft_size;
        band_energies[band] = energy;
        std::deque<double>& history = energy_history[band];
        // The new energy joins the history before the mean is taken, so a band's first frame has a
        // ratio of 1 and cannot be a beat at a threshold of 1.5.
        history.push_back(energy);
        if (history.size() > HISTORY_LENGTH) {
            history.pop_front();
        }
        const double mean = std::accumulate(history.begin(), history.end(), 0.0) /
                            static_cast<double>(history.size());
        beat_detected[band] = is_beat(energy, mean, beat_threshold);
    }
    overall_energy = std::accumulate(band_energies.begin(), band_energies.end(), 0.0);
    return SpectrumSnapshot{band_energies, overall_energy, beat_detected};
}

double AudioEngine::get_current_band_energy(int band_index) const {
    if (band_index < 0 || band_index >= static_cast<int>(band_energies.size())) {
        return 0.0;
    }
    // An energy of 0.02 already reaches the cap of 1.
    return std::min(1.0, SCALED_ENERGY_GAIN * band_energies[band_index]);
}
