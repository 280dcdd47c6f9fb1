// The live spectrum's private state: the Hann window and the 2,048-point transform, planned once
// when the engine is built so no frame plans or allocates.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/fft/fft.h"

// The bins k of a real DFT of `length` samples with low_hz <= k * sample_rate / length < high_hz,
// as [first, last), clamped to the length / 2 + 1 bins. Decided exactly in integers, so a bin on a
// band edge falls on the side the limits say (any thread).
struct BinRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
BinRange band_bins(double low_hz, double high_hz, int sample_rate, std::size_t length);

struct LiveAnalysis {
    // `band_ranges` in Hz, [low, high) for each of the four bands.
    LiveAnalysis(int fft_size, int sample_rate,
                 const std::array<std::pair<double, double>, 4>& band_ranges);

    std::vector<double> window;
    fft::RealDft dft;
    std::array<BinRange, 4> bins_of_band;
};

// Whether a band's latest energy makes a beat against its history (latest value included):
// the mean must exceed 0.001 and the ratio must exceed `threshold` strictly (any thread).
bool is_beat(double energy, double history_mean, double threshold);
