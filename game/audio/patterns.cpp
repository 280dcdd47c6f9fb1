// The obstacle patterns generated from each band's chunk energies.
#include "audio/patterns.h"

#include <algorithm>
#include <memory>

#include "audio/audio_engine.h"
#include "audio/loaded_song.h"
#include "audio/song_identity.h"
#include "constants.h"
#include "platform/random.h"

namespace {

constexpr double BASE_THRESHOLD = 0.005;
constexpr double THRESHOLD_PER_BAND = 0.002;
constexpr double SPREAD_PER_ENERGY = 40.0;
constexpr double MAX_SPREAD = 200.0;
constexpr double SIZE_PER_ENERGY = 10.0;
constexpr double MIN_SIZE = 0.5;
constexpr double MAX_SIZE = 3.0;

}  // namespace

// Rises linearly with the band index: 0.005 for band 0, 0.011 for band 3.
double pattern_threshold(int band_index) {
    return BASE_THRESHOLD + THRESHOLD_PER_BAND * band_index;
}

std::vector<ObstaclePattern> patterns_from_energies(const std::vector<double>& energies,
                                                    int band_index, int chunk_size, int sample_rate,
                                                    std::uint64_t seed) {
    // The index is not checked here; the engine's overload below rejects a bad one before calling.
    const std::vector<int>& types = BAND_OBSTACLE_TYPES[band_index];
    SeededRandom draws(seed);
    const double threshold = pattern_threshold(band_index);
    std::vector<ObstaclePattern> patterns;
    for (std::size_t i = 0; i < energies.size(); ++i) {
        const double energy = energies[i];
        // Written as a negation so that a NaN energy is skipped too. A skipped chunk draws
        // nothing, so moving the threshold also changes the type and x of later patterns.
        if (!(energy > threshold)) {
            continue;
        }
        ObstaclePattern pattern;
        // The cast keeps the division in floating point; integers would cut the time to whole
        // seconds.
        pattern.time_s = static_cast<double>(i) * chunk_size / sample_rate;
        pattern.obs_type = types[draws.index(types.size())];
        const double spread = std::min(SPREAD_PER_ENERGY * energy, MAX_SPREAD);
        pattern.x = draws.uniform(-spread, spread);
        // Energies up to 0.05 give the smallest size and from 0.3 the largest, while the spread
        // above keeps growing until energy 5.
        pattern.size_mult = std::max(std::min(SIZE_PER_ENERGY * energy, MAX_SIZE), MIN_SIZE);
        pattern.energy = energy;
        patterns.push_back(pattern);
    }
    return patterns;
}

std::vector<ObstaclePattern> AudioEngine::generate_obstacle_patterns(int band_index) {
    // The temporary shared pointer keeps the song alive through the call, even if another replaces
    // it meanwhile.
    return generate_obstacle_patterns(*current_song(), band_index);
}

std::vector<ObstaclePattern> AudioEngine::generate_obstacle_patterns(LoadedSong& song,
                                                                     int band_index) {
    if (song.length() < 2 || !is_band_index(band_index)) {
        return {};
    }
    // The first call filters the whole song and may take long. fft_size is also the chunk size the
    // filter settings carry, so times match the chunks.
    return patterns_from_energies(song.bands(band_filter_settings())[band_index].chunk_energies,
                                  band_index, fft_size, sample_rate,
                                  pattern_seed(song.content_hash(), band_index));
}
