// The band filter: a song's four band-filtered copies, made a block at a time, and the chunk
// energies the obstacle patterns come from.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "audio/sample_buffers.h"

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
