// The real DFT of a long signal of any length, and the inverse of chosen bins of it, delivered a
// block of samples at a time. Both go through grids of lengths FFTW transforms fast
// (fft_gridding.h, fft_four_step.h), so every length costs about the same and nothing is planned
// for the signal's own length: a song whose length has large prime factors no longer pays for a
// chirp-z convolution or for seconds of planning. An inverse needs a grid only as long as its bins
// span, so a narrow band costs little beyond its samples. Results agree with a double-precision
// DFT to about 1e-6 of their peak, as single-precision transforms do. Each call uses the calling
// thread and one more.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/fft/fft.h"
#include "platform/large_memory.h"

namespace fft {

// Bins [first, last).
struct BinSpan {
    std::size_t first = 0;
    std::size_t last = 0;
    bool empty() const { return last <= first; }
};

// Bins [first_bin, n / 2] of the real DFT of x[0 .. n): X[k] = sum x[t] e^(-2 pi i k t / n).
// `input_read` is called as soon as x is read no more, so the caller can free it before the bins
// are made. Empty when first_bin > n / 2. Any thread.
large_memory::Array<ComplexF> real_dft_bins(const float* x, std::size_t n, std::size_t first_bin,
                                            const std::function<void()>& input_read);

// Some bins of a real DFT: bins[k - first_bin] holds bin k, for k in [first_bin, first_bin +
// count).
struct SpectrumBins {
    const ComplexF* bins = nullptr;
    std::size_t first_bin = 0;
    std::size_t count = 0;
};

// Receives samples [first_sample, first_sample + count) of the first signal and, for a pair, of
// the second (else null). `worker` (0 or 1) tells the two threads' calls apart; calls of different
// workers run at the same time, for different samples. Must not throw.
using SampleBlocks = std::function<void(int worker, std::size_t first_sample, std::size_t count,
                                        const float* first, const float* second)>;

// The signals of length `length` (even) that keep only the bins in `first` (and `second`, when
// not empty) of `spectrum` and zero the others, each as m = length times its inverse real DFT:
// y(t) = Re X[0] + (-1)^t Re X[m / 2] + 2 sum over 0 < k < m / 2 of Re(X[k] e^(2 pi i k t / m)),
// the sums over the kept bins only. Bins outside `spectrum` count as zeros. Delivered to `consume`
// in blocks of `block_length` samples (the last one shorter), in no particular order; nothing is
// delivered when both spans are empty (the signals are all zeros).
// `bins_read` is called as soon as `spectrum` is read no more. A pair shares one pass over the
// samples and suits two bands that both lie low in the spectrum. Any thread.
void inverse_of_bins(const SpectrumBins& spectrum, std::size_t length, BinSpan first,
                     BinSpan second, std::size_t block_length, const SampleBlocks& consume,
                     const std::function<void()>& bins_read);

}  // namespace fft
