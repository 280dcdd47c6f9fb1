// The band filter and the obstacle pattern generator's private parts: the per-song cache and the
// steps the generator is made of, exposed for tests and benchmarks.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/analysis.h"
#include "audio/audio_engine.h"
#include "platform/fft.h"

// The four band copies are fixed by the song alone, so they are kept for the song they came from
// (matched by array identity, never by content): the loading task's four pattern generations
// share one forward transform, and a level start gets its copy without transforming anything.
// Costs four filtered copies of the song (4 bytes per sample each) while the song is current,
// plus its spectrum (8 bytes per bin) until all four bands are made.
struct AudioEngine::FilterCache {
    std::mutex lock;
    std::weak_ptr<const SampleBuffer> song;  // identity only: the cache never keeps a song alive
    fft::AlignedArray<fft::ComplexF> spectrum;
    std::array<SharedSamples, 4> bands;
};

// The band-filtered copy of a song from its real DFT (`song_length` / 2 + 1 bins): only `bins`
// kept, inverse of length 2 * (bins - 1), peak scaled to 0.8 unless all zeros (any thread).
SampleBuffer filter_band(const fft::ComplexF* spectrum, std::size_t song_length, BinRange bins);

// Energies of the examined chunks of a filtered copy: non-overlapping chunks of `chunk_size`
// samples, Hann-windowed, each the plain sum of its bin magnitudes; every whole chunk but the
// last one (any thread).
std::vector<double> chunk_energies(const SampleBuffer& filtered, int chunk_size);

// The energy a chunk of band `band_index` must exceed to make a pattern.
double pattern_threshold(int band_index);

// Patterns of the chunks whose energy exceeds the band's threshold, in chunk order; chunk i spawns
// at i * chunk_size / sample_rate seconds. Draws type then x from the game's random source.
std::vector<ObstaclePattern> patterns_from_energies(const std::vector<double>& energies,
                                                    int band_index, int chunk_size,
                                                    int sample_rate);
