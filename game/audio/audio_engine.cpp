// Construction and destruction of the engine; each concern lives in a file of its own.
#include "audio/audio_engine.h"

#include "audio/analysis.h"
#include "audio/loaded_song.h"
#include "audio/playback.h"
#include "audio/stream.h"

// Members initialise in declaration order, so band_ranges must stay declared before
// live_analysis_, whose bins are computed from it.
AudioEngine::AudioEngine(int sample_rate, int fft_size)
    : sample_rate(sample_rate),
      fft_size(fft_size),
      current_song_(std::make_shared<LoadedSong>(std::make_shared<const SampleBuffer>())),
      playback_(std::make_unique<Playback>(
          sample_rate,
          PlaybackShared{is_playing, is_paused, samples_played, audio_buffer_, music_gain})),
      live_analysis_(std::make_unique<LiveAnalysis>(fft_size, sample_rate, band_ranges)) {
    start_media_extractor_check();
    freq_bins.resize(fft_size / 2 + 1);
    for (std::size_t k = 0; k < freq_bins.size(); ++k) {
        freq_bins[k] = static_cast<double>(k) * sample_rate / fft_size;
    }
}

// Both stops run in the body, while the members they use still exist; playback_ and stream_ are
// destroyed only afterwards.
AudioEngine::~AudioEngine() {
    stop_audio();
    stop_stream();
}
