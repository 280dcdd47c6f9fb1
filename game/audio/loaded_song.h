// A song as the engine keeps it: its decoded samples until its bands are filtered, then only what
// a level plays of each band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "audio/filter.h"
#include "audio/sample_buffers.h"

// How much of a band copy a level can play and analyse, for a song of `song_length` samples: a
// level lasts a quarter of the song from its first sample; when the level clock (what the
// listener hears) reaches that point, the output may have handed out up to half a second and a
// block more (its latency), the player's audio offset holds the clock back by up to half a second
// more, and the live analysis reads a window of `chunk_size` samples from the clock. Never more
// than the whole copy.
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
