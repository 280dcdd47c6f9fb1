// Songs as the engine keeps them and what a level plays of a band: the current and staged songs,
// their samples and their band copies.
#include "audio/loaded_song.h"

#include <algorithm>

#include "audio/audio_engine.h"
#include "audio/song_identity.h"
#include "constants.h"

namespace {

// How far the output may have run ahead of what is heard when the level clock reaches the
// level's end: the output's latency (the level clock is what the listener hears) and the block
// of 1,024 samples being handed over. Half a second covers the latencies sound systems report;
// a slower one hears silence in its last blocks after the level has ended, nothing more.
constexpr std::size_t OUTPUT_AHEAD_OF_LISTENER = 22'050 + 1'024;
// The level clock is held back by the player's audio offset, at most half a second: the music
// plays on that much longer before the level ends.
constexpr std::size_t LONGEST_AUDIO_OFFSET = 22'050;

}  // namespace

std::size_t playable_length(std::size_t song_length, int chunk_size) {
    const std::size_t copy_length = 2 * (song_length / 2);
    const std::size_t level_end = (song_length + 3) / 4;
    return std::min(copy_length, level_end + OUTPUT_AHEAD_OF_LISTENER + LONGEST_AUDIO_OFFSET +
                                     static_cast<std::size_t>(chunk_size));
}

LoadedSong::LoadedSong(SharedSamples decoded)
    : length_(decoded ? decoded->size() : 0),
      content_hash_(decoded ? ::content_hash(*decoded) : ::content_hash(SampleBuffer{})),
      samples_(decoded ? std::move(decoded) : std::make_shared<const SampleBuffer>()) {}

SharedSamples LoadedSong::samples() const {
    std::lock_guard guard(lock_);
    return samples_ ? samples_ : std::make_shared<const SampleBuffer>();
}

const SongBands& LoadedSong::bands(const BandFilterSettings& settings) {
    std::lock_guard guard(lock_);
    if (!bands_) {
        // The song's own reference goes with the call, so the samples are freed as soon as the
        // filter has read them.
        bands_ = filter_bands(std::move(samples_), settings,
                              playable_length(length_, settings.chunk_size));
    }
    return *bands_;
}

std::shared_ptr<LoadedSong> AudioEngine::current_song() const {
    std::lock_guard guard(songs_lock_);
    return current_song_;
}

std::size_t AudioEngine::song_length() const {
    return current_song()->length();
}

SharedSamples AudioEngine::song_buffer() const {
    return current_song()->samples();
}

void AudioEngine::set_song_buffer(SharedSamples samples) {
    auto song = std::make_shared<LoadedSong>(std::move(samples));
    std::lock_guard guard(songs_lock_);
    current_song_ = std::move(song);
}

BandFilterSettings AudioEngine::band_filter_settings() const {
    return {sample_rate, fft_size, band_ranges};
}

SharedSamples AudioEngine::get_filtered_audio(int band_index) {
    const std::shared_ptr<LoadedSong> song = current_song();
    if (song->length() < 2 || !is_band_index(band_index)) {
        return std::make_shared<const SampleBuffer>();
    }
    return song->bands(band_filter_settings())[band_index].samples;
}

double AudioEngine::get_band_level_duration(int /*band_index*/,
                                            std::optional<double> total_duration) const {
    return total_duration.value_or(duration.load()) / 4.0;
}
