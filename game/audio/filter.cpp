// The band filter and the obstacle patterns generated from each band's chunk energies.
#include "audio/filter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "constants.h"
#include "platform/large_memory.h"
#include "platform/random.h"

namespace {

constexpr float FILTERED_PEAK = 0.8f;
// Compared with chunk energies, which are sums of magnitudes not divided by the chunk size, unlike
// the live band energies.
constexpr double BASE_THRESHOLD = 0.005;
constexpr double THRESHOLD_PER_BAND = 0.002;
constexpr double SPREAD_PER_ENERGY = 40.0;
constexpr double MAX_SPREAD = 200.0;
constexpr double SIZE_PER_ENERGY = 10.0;
constexpr double MIN_SIZE = 0.5;
constexpr double MAX_SIZE = 3.0;

bool valid_band(int band_index) {
    return band_index >= 0 && band_index < BAND_COUNT;
}

// Energies of chunks [first, last) of `filtered` into `energies`, with this thread's own transform.
void fill_chunk_energies(const SampleBuffer& filtered, int chunk_size, std::size_t first,
                         std::size_t last, std::vector<double>& energies) {
    const std::vector<double> window = fft::hann_window(chunk_size);
    fft::RealDft dft(chunk_size);
    // Each pass writes only energies[i], so threads given separate ranges can share the vector
    // without a lock.
    for (std::size_t i = first; i < last; ++i) {
        const float* chunk = filtered.data() + i * chunk_size;
        double* input = dft.input();
        for (int t = 0; t < chunk_size; ++t) {
            input[t] = chunk[t] * window[t];
        }
        const fft::ComplexD* spectrum = dft.forward();
        double energy = 0.0;
        for (int k = 0; k <= chunk_size / 2; ++k) {
            const double re = spectrum[k].real();
            const double im = spectrum[k].imag();
            energy += std::sqrt(re * re + im * im);
        }
        energies[i] = energy;
    }
}

}  // namespace

// The range must satisfy first <= last <= song_length / 2 + 1, as band_bins returns it; the fills
// and the copy do not check it.
SampleBuffer filter_band(const fft::ComplexF* spectrum, std::size_t song_length, BinRange bins) {
    const std::size_t bin_count = song_length / 2 + 1;
    if (bin_count < 2) {
        return {};
    }
    // The band gets its own array because the inverse overwrites its input, while the caller's
    // spectrum is still needed for the other bands.
    fft::AlignedArray<fft::ComplexF> kept = fft::make_complex_array(bin_count);
    std::fill(kept.begin(), kept.begin() + bins.first, fft::ComplexF{});
    std::copy(spectrum + bins.first, spectrum + bins.last, kept.begin() + bins.first);
    std::fill(kept.begin() + bins.last, kept.end(), fft::ComplexF{});
    fft::inverse_real_dft_in_place(kept.begin(), bin_count);
    // The inverse leaves real samples in the same memory: bin_count complex values have room for 2
    // * bin_count floats, two more than are read.
    const float* samples = reinterpret_cast<const float*>(kept.begin());
    // An odd song length loses its last sample: 5 samples give 3 bins and 4 filtered samples.
    const std::size_t length = 2 * (bin_count - 1);

    float peak = 0.0f;
    for (std::size_t t = 0; t < length; ++t) {
        peak = std::max(peak, std::abs(samples[t]));
    }
    SampleBuffer filtered = large_memory::zeroed_samples(length);
    // A silent band would divide by zero here, so it keeps the buffer as it was allocated.
    if (peak > 0.0f) {
        // The transform leaves out the inverse's 1/length; scaling to the peak cancels it.
        const float scale = FILTERED_PEAK / peak;
        std::transform(samples, samples + length, filtered.begin(),
                       [scale](float sample) { return sample * scale; });
    }
    return filtered;
}

// The chunks are independent, so two threads share them; the random draws that follow stay in
// chunk order.
std::vector<double> chunk_energies(const SampleBuffer& filtered, int chunk_size) {
    const std::size_t total_chunks = filtered.size() / static_cast<std::size_t>(chunk_size);
    // The last full chunk and any partial one after it are not examined: 10,000 samples in chunks
    // of 2,048 make 4 chunks and 3 energies. Returning early also keeps total_chunks - 1 from
    // wrapping round at zero.
    if (total_chunks < 2) {
        return {};
    }
    std::vector<double> energies(total_chunks - 1);
    const std::size_t half = energies.size() / 2;
    // The vector already has its final size, so neither thread can move it under the other. With a
    // single energy, half is 0 and the new thread does all the work.
    std::thread second_half(fill_chunk_energies, std::cref(filtered), chunk_size, half,
                            energies.size(), std::ref(energies));
    fill_chunk_energies(filtered, chunk_size, 0, half, energies);
    // The other thread holds references to filtered and energies, so it must finish before this
    // function returns.
    second_half.join();
    return energies;
}

// Rises with the band: 0.005, 0.007, 0.009 and 0.011 for bands 0 to 3.
double pattern_threshold(int band_index) {
    return BASE_THRESHOLD + THRESHOLD_PER_BAND * band_index;
}

std::vector<ObstaclePattern> patterns_from_energies(const std::vector<double>& energies,
                                                    int band_index, int chunk_size,
                                                    int sample_rate) {
    // The index is not checked here; generate_obstacle_patterns rejects a bad one beforehand.
    const std::vector<int>& types = BAND_OBSTACLE_TYPES[band_index];
    const double threshold = pattern_threshold(band_index);
    std::vector<ObstaclePattern> patterns;
    for (std::size_t i = 0; i < energies.size(); ++i) {
        const double energy = energies[i];
        // Written as a negation so that a NaN energy is skipped too.
        if (!(energy > threshold)) {
            continue;
        }
        ObstaclePattern pattern;
        // The time is the chunk's start: chunk 10 of 2,048 samples at 44,100 Hz is at about 0.464
        // s.
        pattern.time_s = static_cast<double>(i) * chunk_size / sample_rate;
        // The type is drawn before x, and skipped chunks draw nothing; changing either gives
        // different patterns from the same random sequence.
        pattern.obs_type = types[game_random::index(types.size())];
        const double spread = std::min(SPREAD_PER_ENERGY * energy, MAX_SPREAD);
        pattern.x = game_random::uniform(-spread, spread);
        // An energy of 0.02 gives 0.2, raised to 0.5; 0.1 gives 1; 0.5 gives 5, cut to 3. The
        // spread for those energies is 0.8, 4 and 20.
        pattern.size_mult = std::max(std::min(SIZE_PER_ENERGY * energy, MAX_SIZE), MIN_SIZE);
        patterns.push_back(pattern);
    }
    return patterns;
}

// Serialised: a level start waits for a pattern generation in progress rather than transforming
// the song a second time.
SharedSamples AudioEngine::filtered_band_of(const SharedSamples& song, int band_index) {
    FilterCache& cache = *filter_cache_;
    std::lock_guard guard(cache.lock);
    // The songs are the same when neither owner orders before the other. The cache's handle can
    // expire, so it does not keep the song alive, and an expired one never matches.
    const bool same_song =
        !cache.song.owner_before(song) && !song.owner_before(cache.song) && !cache.song.expired();
    // Bands and spectrum belong to one song and are dropped together, or a band of the old song
    // could be returned for the new one.
    if (!same_song) {
        cache.bands = {};
        cache.spectrum = {};
        cache.song = song;
    }
    if (cache.bands[band_index]) {
        return cache.bands[band_index];
    }
    // The whole-song transform is made once and serves all four bands; a band already cached
    // returns before reaching it.
    if (!cache.spectrum.data) {
        cache.spectrum = fft::real_dft(song->data(), song->size());
    }
    const auto [low, high] = band_ranges[band_index];
    cache.bands[band_index] = std::make_shared<const SampleBuffer>(filter_band(
        cache.spectrum.begin(), song->size(), band_bins(low, high, sample_rate, song->size())));
    // Once all four bands exist nothing reads the spectrum again for this song, so its memory is
    // released.
    if (std::all_of(cache.bands.begin(), cache.bands.end(), [](const auto& b) { return b; })) {
        cache.spectrum = {};
    }
    return cache.bands[band_index];
}

SampleBuffer AudioEngine::get_filtered_audio(int band_index) {
    const SharedSamples song = song_buffer();
    if (song->size() < 2 || !valid_band(band_index)) {
        return {};
    }
    // The caller gets a copy of its own, so changing it cannot alter the cached band.
    return large_memory::copy_of(*filtered_band_of(song, band_index));
}

std::vector<ObstaclePattern> AudioEngine::generate_obstacle_patterns(int band_index) {
    SharedSamples song;
    {
        // The lock covers only the pointer copy; filtering then works on the local reference, so a
        // staged song replaced meanwhile stays alive until this call ends.
        std::lock_guard guard(staging_lock_);
        song = staged_song_;
    }
    // A staged song takes precedence; the current song is used only when none is staged.
    if (!song) {
        song = song_buffer();
    }
    if (song->size() < 2 || !valid_band(band_index)) {
        return {};
    }
    const SharedSamples filtered = filtered_band_of(song, band_index);
    return patterns_from_energies(chunk_energies(*filtered, fft_size), band_index, fft_size,
                                  sample_rate);
}

double AudioEngine::get_band_level_duration(int /*band_index*/,
                                            std::optional<double> total_duration) const {
    // A level lasts a quarter of the song, whatever the band: 200 s gives 50 s. A given total
    // takes the place of the engine's duration.
    return total_duration.value_or(duration.load()) / 4.0;
}
