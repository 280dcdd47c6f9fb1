// The long real DFT and the inverse of chosen bins, both as a grid transform plus interpolation.
#include "platform/fft/fft_long.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fft/fft_four_step.h"
#include "platform/fft/fft_gridding.h"
#include "platform/fft/fft_parallel.h"
#include "platform/fft/fft_roots.h"

namespace fft {
namespace {

constexpr std::size_t GHOSTS = GridKernel::GHOST_CELLS;
// Shortest grid: the kernel's cells must fit, with room to spare.
constexpr std::size_t MIN_GRID = 2 * GridKernel::WIDTH;
// Outputs handed to one thread at a time while interpolating bins.
constexpr std::size_t BIN_GRAIN = 1 << 14;

// A grid of `length` values with GHOSTS cells on either side.
struct Grid {
    explicit Grid(std::size_t length) : cells(length + 2 * GHOSTS), size(length) {}
    ComplexF* values() const { return cells.data() + GHOSTS; }
    large_memory::Array<ComplexF> cells;
    std::size_t size;
};

std::size_t grid_length_for(std::size_t terms) {
    return std::max<std::size_t>(
        static_cast<std::size_t>(std::ceil(GridKernel::OVERSAMPLING * static_cast<double>(terms))),
        MIN_GRID);
}

// Index j of a term, |j| < length / 2, from its place on a grid of `length` cells.
std::int64_t term_at(std::size_t place, std::size_t length) {
    const auto j = static_cast<std::int64_t>(place);
    return place < length / 2 ? j : j - static_cast<std::int64_t>(length);
}

// The forward transform's grid: the signal centred on sample n / 2 and divided by the kernel's
// transform, as sample pairs (2p, 2p + 1) of a real grid of 2 * dft.size() cells, transformed by
// `dft`; then unpacked into the real grid's bins 0 ... dft.size() in place, with ghost cells that
// continue the bins' conjugate symmetry.
Grid forward_grid(const float* x, std::size_t n, const LongDft& dft) {
    const std::size_t half = dft.size();
    const std::size_t real_length = 2 * half;
    const std::size_t centre = n / 2;
    const GridKernel& kernel = GridKernel::shared();
    const double cycles_per_offset = 1.0 / static_cast<double>(real_length);
    // Real cell p holds sample centre + p (p < n - centre) or centre + p - real_length (p at the
    // end), zero in between.
    const auto real_cell = [&](std::size_t p) -> float {
        std::int64_t offset;
        if (p < n - centre) {
            offset = static_cast<std::int64_t>(p);
        } else if (p >= real_length - centre) {
            offset = static_cast<std::int64_t>(p) - static_cast<std::int64_t>(real_length);
        } else {
            return 0.0f;
        }
        const double divided =
            x[centre + offset] * kernel.correction(static_cast<double>(offset) * cycles_per_offset);
        return static_cast<float>(divided);
    };
    Grid grid(half + 1);
    dft.run(grid.values(), [&](std::size_t first_row, std::size_t count, ComplexF* buffer) {
        const std::size_t length = dft.row_length();
        for (std::size_t c = 0; c < length; ++c) {
            const std::size_t first_pair = first_row + dft.rows() * c;
            for (std::size_t r = 0; r < count; ++r) {
                const std::size_t p = 2 * (first_pair + r);
                buffer[r * length + c] = ComplexF(real_cell(p), real_cell(p + 1));
            }
        }
    });

    // Bins k and half - k of the real grid from pair bins k and half - k together, so the
    // unpacking can overwrite them.
    ComplexF* z = grid.values();
    const UnitRoots roots(real_length, -1);
    split_over_two_threads(
        0, half / 2 + 1, BIN_GRAIN, [&](int, std::size_t begin, std::size_t end) {
            RootSweep twiddle(roots, begin, 1);
            for (std::size_t k = begin; k < end; ++k) {
                const ComplexD w = twiddle.next();  // e^(-2 pi i k / real_length)
                const std::size_t mirror = (half - k) % half;
                const ComplexD a(z[k]);
                const ComplexD b(z[mirror]);
                const ComplexD even = 0.5 * (a + std::conj(b));
                const ComplexD odd = ComplexD(0, -0.5) * (a - std::conj(b));
                if (k == 0) {
                    z[half] = ComplexF(even - odd);
                    z[0] = ComplexF(even + odd);
                    continue;
                }
                if (mirror == k) {
                    z[k] = ComplexF(even + w * odd);
                    continue;
                }
                // Bin half - k takes the conjugates of the same sums, and its twiddle
                // e^(-2 pi i (half - k) / real_length) is -conj(w).
                z[k] = ComplexF(even + w * odd);
                z[mirror] = ComplexF(std::conj(even - w * odd));
            }
        });
    for (std::size_t i = 1; i <= GHOSTS; ++i) {
        z[-static_cast<std::ptrdiff_t>(i)] = std::conj(z[i]);
        z[half + i] = std::conj(z[half - i]);
    }
    return grid;
}

// The coefficient bin k contributes to y(t) as 2 Re(c e^(2 pi i k t / m)): the bin itself, or
// half its real part for bin 0 and the Nyquist bin, which the inverse counts once and real.
ComplexD coefficient(const SpectrumBins& spectrum, std::size_t k, std::size_t length) {
    if (k < spectrum.first_bin || k >= spectrum.first_bin + spectrum.count) {
        return 0.0;
    }
    const ComplexD bin(spectrum.bins[k - spectrum.first_bin]);
    return (k == 0 || 2 * k == length) ? ComplexD(0.5 * bin.real(), 0) : bin;
}

bool holds(BinSpan span, std::size_t k) {
    return k >= span.first && k < span.last;
}

// How a pass turns the grid into samples: one band moved down to be centred on 0 Hz (its grid
// spans only its own bins), or a pair of bands as the real and imaginary parts of one two-sided
// sum (its grid spans from -top to top).
struct PassShape {
    bool pair;
    std::size_t centre_bin;  // one band: the bin moved to 0 Hz
    std::int64_t lowest;     // terms j in [lowest, highest) are held by the grid
    std::int64_t highest;
};

PassShape shape_of(BinSpan first, BinSpan second) {
    if (second.empty()) {
        const std::size_t centre = first.first + (first.last - first.first) / 2;
        return {false, centre,
                static_cast<std::int64_t>(first.first) - static_cast<std::int64_t>(centre),
                static_cast<std::int64_t>(first.last) - static_cast<std::int64_t>(centre)};
    }
    const auto top = static_cast<std::int64_t>(std::max(first.last, second.last));
    return {true, 0, -top + 1, top};
}

// Term j of a pass's sum, before the kernel's correction.
ComplexD term(const SpectrumBins& spectrum, std::size_t length, BinSpan first, BinSpan second,
              const PassShape& shape, std::int64_t j) {
    if (!shape.pair) {
        const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(shape.centre_bin) + j);
        return holds(first, k) ? coefficient(spectrum, k, length) : 0.0;
    }
    // Bin k appears at j = k and, conjugated, at j = -k; bin 0 (j = 0) once with both halves.
    const auto k = static_cast<std::size_t>(j < 0 ? -j : j);
    ComplexD c = coefficient(spectrum, k, length);
    if (j < 0) {
        c = std::conj(c);
    } else if (j == 0) {
        c *= 2.0;
    }
    return (holds(first, k) ? c : 0.0) + (holds(second, k) ? ComplexD(0, 1) * c : 0.0);
}

// The two loops every sample and every bin go through, each built twice: plainly, and for
// processors with AVX2 and FMA, where the kernel's sums run a third faster. Which one runs is
// settled once, by the processor.

// Bins [begin, end) of the forward transform: out[k] = e^(-2 pi i centre k / n) (from `shift`)
// times the grid's sum at k * rate.
struct BinsFromGrid {
    const GridKernel& kernel;
    const ComplexF* grid;
    double rate;
    std::size_t begin;
    std::size_t end;
    ComplexF* out;
};

template <bool Wide>
[[gnu::always_inline]] inline void bins_from_grid(const BinsFromGrid& job, RootSweep& shift) {
    for (std::size_t k = job.begin; k < job.end; ++k) {
        const double u = static_cast<double>(k) * job.rate;
        ComplexD sum;
        if constexpr (Wide) {
            sum = ComplexD(job.kernel.interpolate_wide(job.grid, u));
        } else {
            sum = ComplexD(job.kernel.interpolate(job.grid, u));
        }
        job.out[k] = ComplexF(sum * shift.next());
    }
}

// Samples [t0, t0 + count) of a pass: a pair's two signals as the sum's real and imaginary parts,
// or one band moved back up from 0 Hz: y = 2 Re(e^(2 pi i centre t / m) sum).
struct SamplesFromGrid {
    const GridKernel& kernel;
    const ComplexF* grid;
    double rate;
    const PassShape& shape;
    const UnitRoots& roots;
    std::size_t t0;
    std::size_t count;
    float* first;
    float* second;
};

// A function rather than a lambda, which would not share its caller's target and so could not
// take interpolate_wide inline.
template <bool Wide>
[[gnu::always_inline]] inline ComplexF sum_at(const SamplesFromGrid& job, std::size_t t) {
    const double u = static_cast<double>(t) * job.rate;
    if constexpr (Wide) {
        return job.kernel.interpolate_wide(job.grid, u);
    } else {
        return job.kernel.interpolate(job.grid, u);
    }
}

template <bool Wide>
[[gnu::always_inline]] inline void samples_from_grid(const SamplesFromGrid& job) {
    if (job.shape.pair) {
        for (std::size_t i = 0; i < job.count; ++i) {
            const ComplexF sum = sum_at<Wide>(job, job.t0 + i);
            job.first[i] = sum.real();
            job.second[i] = sum.imag();
        }
        return;
    }
    RootSweep shift(job.roots, job.shape.centre_bin * job.t0, job.shape.centre_bin);
    for (std::size_t i = 0; i < job.count; ++i) {
        const ComplexD sum(sum_at<Wide>(job, job.t0 + i));
        const ComplexD back = shift.next();
        job.first[i] =
            static_cast<float>(2.0 * (back.real() * sum.real() - back.imag() * sum.imag()));
    }
}

void bins_from_grid_plain(const BinsFromGrid& job, RootSweep& shift) {
    bins_from_grid<false>(job, shift);
}

void samples_from_grid_plain(const SamplesFromGrid& job) {
    samples_from_grid<false>(job);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void bins_from_grid_wide(const BinsFromGrid& job,
                                                             RootSweep& shift) {
    bins_from_grid<true>(job, shift);
}

__attribute__((target("avx2,fma"))) void samples_from_grid_wide(const SamplesFromGrid& job) {
    samples_from_grid<true>(job);
}
#else
void bins_from_grid_wide(const BinsFromGrid& job, RootSweep& shift) {
    bins_from_grid<false>(job, shift);
}

void samples_from_grid_wide(const SamplesFromGrid& job) {
    samples_from_grid<false>(job);
}
#endif

}  // namespace

large_memory::Array<ComplexF> real_dft_bins(const float* x, std::size_t n, std::size_t first_bin,
                                            const std::function<void()>& input_read) {
    const std::size_t last_bin = n / 2;
    if (n == 0 || first_bin > last_bin) {
        input_read();
        return {};
    }
    const LongDft dft =
        LongDft::at_least(std::max(grid_length_for(n), 2 * MIN_GRID) / 2, Direction::Forward);
    const Grid grid = forward_grid(x, n, dft);
    input_read();

    // X[k] = e^(-2 pi i centre k / n) times the grid's sum at k * real_length / n.
    large_memory::Array<ComplexF> bins(last_bin + 1 - first_bin);
    const std::size_t centre = n / 2;
    const double rate = static_cast<double>(2 * dft.size()) / static_cast<double>(n);
    const UnitRoots roots(n, -1);
    const GridKernel& kernel = GridKernel::shared();
    split_over_two_threads(first_bin, last_bin + 1, BIN_GRAIN,
                           [&](int, std::size_t begin, std::size_t end) {
                               RootSweep shift(roots, centre * begin, centre);
                               const BinsFromGrid job{kernel, grid.values(),          rate, begin,
                                                      end,    bins.data() - first_bin};
                               if (GridKernel::has_wide()) {
                                   bins_from_grid_wide(job, shift);
                               } else {
                                   bins_from_grid_plain(job, shift);
                               }
                           });
    return bins;
}

void inverse_of_bins(const SpectrumBins& spectrum, std::size_t length, BinSpan first,
                     BinSpan second, std::size_t block_length, const SampleBlocks& consume,
                     const std::function<void()>& bins_read) {
    if (first.empty() && second.empty()) {
        bins_read();
        return;
    }
    const PassShape shape = shape_of(first, second);
    const LongDft dft =
        LongDft::at_least(grid_length_for(static_cast<std::size_t>(shape.highest - shape.lowest)),
                          Direction::Backward);
    const std::size_t grid_length = dft.size();
    const GridKernel& kernel = GridKernel::shared();
    const double cycles_per_term = 1.0 / static_cast<double>(grid_length);
    Grid grid(grid_length);
    dft.run(grid.values(), [&](std::size_t first_row, std::size_t count, ComplexF* buffer) {
        const std::size_t row_length = dft.row_length();
        for (std::size_t c = 0; c < row_length; ++c) {
            for (std::size_t r = 0; r < count; ++r) {
                const std::int64_t j = term_at(first_row + r + dft.rows() * c, grid_length);
                ComplexF value;
                if (j >= shape.lowest && j < shape.highest) {
                    const double cycles = static_cast<double>(j) * cycles_per_term;
                    value = ComplexF(term(spectrum, length, first, second, shape, j) *
                                     kernel.correction(cycles));
                }
                buffer[r * row_length + c] = value;
            }
        }
    });
    bins_read();
    ComplexF* g = grid.values();
    for (std::size_t i = 1; i <= GHOSTS; ++i) {
        g[-static_cast<std::ptrdiff_t>(i)] = g[grid_length - i];
        g[grid_length + i - 1] = g[i - 1];
    }

    const double rate = static_cast<double>(grid_length) / static_cast<double>(length);
    const UnitRoots roots(length, 1);
    // Blocks for both threads and both signals, made before the second thread starts.
    large_memory::Array<float> samples(4 * block_length);
    const std::size_t blocks = (length + block_length - 1) / block_length;
    split_over_two_threads(0, blocks, 1, [&](int worker, std::size_t begin, std::size_t end) {
        float* out_first = samples.data() + (2 * worker) * block_length;
        float* out_second = out_first + block_length;
        for (std::size_t b = begin; b < end; ++b) {
            const std::size_t t0 = b * block_length;
            const std::size_t count = std::min(block_length, length - t0);
            const SamplesFromGrid job{kernel, g,     rate,      shape,     roots,
                                      t0,     count, out_first, out_second};
            if (GridKernel::has_wide()) {
                samples_from_grid_wide(job);
            } else {
                samples_from_grid_plain(job);
            }
            consume(worker, t0, count, out_first, shape.pair ? out_second : nullptr);
        }
    });
}

}  // namespace fft
