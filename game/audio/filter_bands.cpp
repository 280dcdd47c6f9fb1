// The four band-filtered copies of a song, made a block at a time: one forward transform of the
// whole song, then three passes over the samples (the treble band; the bass and mid bands as one
// pair; the high-mid band), each block feeding the band's peak, its kept samples and, chunk by
// chunk, its energies. Nothing of a whole copy is ever held, so a long song's peak memory is the
// transforms' and what stays is the kept part.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "audio/analysis.h"
#include "audio/filter.h"
#include "platform/fft/fft.h"
#include "platform/fft/fft_long.h"
#include "platform/large_memory.h"

namespace {

constexpr float FILTERED_PEAK = 0.8f;
constexpr int WORKERS = 2;

// The largest of `start` and the samples' magnitudes. Eight running maxima instead of one let the
// compiler use vector instructions; the maximum is the same.
float largest_magnitude(const float* samples, std::size_t count, float start) {
    constexpr std::size_t LANES = 8;
    std::array<float, LANES> lanes;
    lanes.fill(start);
    std::size_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            lanes[lane] = std::max(lanes[lane], std::abs(samples[i + lane]));
        }
    }
    for (; i < count; ++i) {
        lanes[0] = std::max(lanes[0], std::abs(samples[i]));
    }
    return *std::max_element(lanes.begin(), lanes.end());
}

// The chunk transform and window of one worker thread.
struct ChunkTransform {
    explicit ChunkTransform(int chunk_size)
        : window(fft::hann_window(chunk_size)), dft(chunk_size) {}

    // The plain sum of the magnitudes of the Hann-windowed chunk's bins.
    double energy(const float* chunk) {
        double* input = dft.input();
        for (int t = 0; t < dft.size(); ++t) {
            input[t] = chunk[t] * window[t];
        }
        return fft::magnitude_sum(dft.forward(), static_cast<std::size_t>(dft.size() / 2 + 1));
    }

    std::vector<double> window;
    fft::RealDft dft;
};

// One band's copy as its blocks arrive, before the peak is known: kept samples and energies on the
// transform's own scale, and each worker's peak so far.
class BandAccumulator {
  public:
    BandAccumulator(std::size_t copy_length, std::size_t kept_length, int chunk_size)
        : kept_length_(std::min(copy_length, kept_length)),
          energies_(copy_length / chunk_size >= 2 ? copy_length / chunk_size - 1 : 0),
          chunk_size_(chunk_size) {}

    // Makes room for the kept samples: only once the band's pass has its grid, so the kept parts
    // of bands still to come take no memory during the transforms before them.
    void start() { kept_ = large_memory::zeroed_samples(kept_length_); }

    // Samples [first, first + count) of the copy: one chunk, or what is left at the end.
    void add(int worker, std::size_t first, std::size_t count, const float* samples,
             ChunkTransform& transform) {
        peaks_[worker] = largest_magnitude(samples, count, peaks_[worker]);
        if (first < kept_.size()) {
            std::copy(samples, samples + std::min(count, kept_.size() - first),
                      kept_.begin() + static_cast<std::ptrdiff_t>(first));
        }
        // Every whole chunk but the last is examined.
        const std::size_t chunk = first / chunk_size_;
        if (chunk < energies_.size()) {
            energies_[chunk] = transform.energy(samples);
        }
    }

    // The band on the filter's scale: peak 0.8, or zeros left as they are.
    BandCopy finish() {
        const float peak = std::max(peaks_[0], peaks_[1]);
        if (peak > 0.0f) {
            // The transforms leave out the inverse's 1 / length; scaling to the peak cancels it.
            const float scale = FILTERED_PEAK / peak;
            for (float& sample : kept_) {
                sample *= scale;
            }
            for (double& energy : energies_) {
                energy *= scale;
            }
        }
        return {std::make_shared<const SampleBuffer>(std::move(kept_)), std::move(energies_)};
    }

  private:
    std::size_t kept_length_;
    SampleBuffer kept_;
    std::vector<double> energies_;
    std::size_t chunk_size_;
    std::array<float, WORKERS> peaks_{};
};

}  // namespace

SongBands filter_bands(SharedSamples song, const BandFilterSettings& settings,
                       std::size_t kept_length) {
    // No samples at all after a filtering that failed half-way (they went as they were read).
    const std::size_t n = song ? song->size() : 0;
    const std::size_t copy_length = 2 * (n / 2);
    std::array<fft::BinSpan, 4> spans;
    for (std::size_t band = 0; band < spans.size(); ++band) {
        const auto [low, high] = settings.band_ranges[band];
        const BinRange bins = band_bins(low, high, settings.sample_rate, n);
        spans[band] = {bins.first, bins.last};
    }
    std::array<std::unique_ptr<BandAccumulator>, 4> bands;
    for (auto& band : bands) {
        band = std::make_unique<BandAccumulator>(copy_length, kept_length, settings.chunk_size);
    }
    if (copy_length == 0) {
        song.reset();
    } else {
        // Each transform's grid reuses the pages of the one before it.
        const large_memory::Recycling recycling;
        // Every band lies at or above the lowest band's first bin; below it nothing is needed.
        const std::size_t first_bin =
            std::min_element(spans.begin(), spans.end(), [](auto a, auto b) {
                return a.first < b.first;
            })->first;
        large_memory::Array<fft::ComplexF> spectrum =
            fft::real_dft_bins(song->data(), n, first_bin, [&song] { song.reset(); });
        const fft::SpectrumBins bins{spectrum.data(), first_bin, spectrum.size()};
        std::array<ChunkTransform, WORKERS> transforms{ChunkTransform(settings.chunk_size),
                                                       ChunkTransform(settings.chunk_size)};
        // The widest band first, while no kept copy is held yet; the spectrum goes as soon as the
        // last pass has read it.
        struct Pass {
            int first;
            int second;  // -1: none
        };
        const Pass passes[] = {{3, -1}, {0, 1}, {2, -1}};
        for (const Pass& pass : passes) {
            const bool last = &pass == &passes[std::size(passes) - 1];
            const fft::BinSpan second = pass.second < 0 ? fft::BinSpan{} : spans[pass.second];
            fft::inverse_of_bins(
                bins, copy_length, spans[pass.first], second, settings.chunk_size,
                [&](int worker, std::size_t first, std::size_t count, const float* a,
                    const float* b) {
                    bands[pass.first]->add(worker, first, count, a, transforms[worker]);
                    if (b) {
                        bands[pass.second]->add(worker, first, count, b, transforms[worker]);
                    }
                },
                // The pass's grid is made: the spectrum may go, and the kept parts take the room
                // the grids before gave up.
                [&] {
                    if (last) {
                        spectrum.reset();
                    }
                    bands[pass.first]->start();
                    if (pass.second >= 0) {
                        bands[pass.second]->start();
                    }
                });
        }
    }
    SongBands result;
    for (std::size_t band = 0; band < bands.size(); ++band) {
        result[band] = bands[band]->finish();
    }
    return result;
}
