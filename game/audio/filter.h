// The band filter and the obstacle pattern generator's parts: what the engine keeps of a song
// (its bands, once filtered) and the steps the generator is made of, exposed for tests and
// benchmarks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "audio/sample_buffers.h"
#include "audio/song.h"

// The engine's values the band filter works with.
struct BandFilterSettings {
    int sample_rate = 44100;
    int chunk_size = 2048;  // pattern chunks, and the live analysis window
    std::array<std::pair<double, double>, 4> band_ranges{};
};

// One band of a song: the first samples of its band-filtered copy (peak scaled to 0.8 over the
// whole copy) and the energies of the copy's examined chunks, on that same scale.
struct BandCopy {
    SharedSamples samples;
    std::vector<double> chunk_energies;
};

using SongBands = std::array<BandCopy, 4>;

// The four band-filtered copies of `song` as the band filter defines them (the whole song's DFT,
// the band's bins kept, the inverse of length 2 (n / 2), the peak scaled to 0.8), each cut to its
// first `kept_length` samples, with the energies of every examined chunk of the whole copy. The
// copies are made a block at a time and never whole, so the working memory is the transforms'
// (at most about 11 bytes per sample of song, with the song itself). `song` is let go as soon as
// it has been read, so the caller's reference may be the last. Any thread; uses two.
SongBands filter_bands(SharedSamples song, const BandFilterSettings& settings,
                       std::size_t kept_length);

// How much of a band copy a level can play and analyse, for a song of `song_length` samples: a
// level lasts a quarter of the song from its first sample; when the level clock (what the
// listener hears) reaches that point, the output may have handed out up to half a second and a
// block more (its latency), and the live analysis reads a window of `chunk_size` samples from the
// clock. Never more than the whole copy.
std::size_t playable_length(std::size_t song_length, int chunk_size);

// A song as the engine keeps it: its decoded samples until its bands are filtered, then only the
// part of each band a level plays and the chunk energies its patterns come from (4 bytes per
// sample of song in all). Shared by the threads that use it.
class LoadedSong {
  public:
    explicit LoadedSong(SharedSamples decoded);
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;

    // Decoded samples (fixed at construction).
    std::size_t length() const { return length_; }
    // The hash of the decoded samples (song_identity.h), taken at construction.
    std::uint64_t content_hash() const { return content_hash_; }
    // The decoded samples while the song still holds them; empty once its bands are filtered.
    SharedSamples samples() const;
    // The four bands, filtered on the first call (which holds every other caller until it is
    // done) with the first call's settings. Any thread.
    const SongBands& bands(const BandFilterSettings& settings);

  private:
    const std::size_t length_;
    const std::uint64_t content_hash_;
    mutable std::mutex lock_;
    SharedSamples samples_;           // guarded by lock_
    std::optional<SongBands> bands_;  // guarded by lock_ until set, fixed afterwards
};

// The energy a chunk of band `band_index` must exceed to make a pattern.
double pattern_threshold(int band_index);

// Patterns of the chunks whose energy exceeds the band's threshold, in chunk order; chunk i spawns
// at i * chunk_size / sample_rate seconds. Draws type then x from a source seeded with `seed`, so
// the same energies and seed give the same patterns on every load.
std::vector<ObstaclePattern> patterns_from_energies(const std::vector<double>& energies,
                                                    int band_index, int chunk_size, int sample_rate,
                                                    std::uint64_t seed);
