// Evaluating a sum of complex exponentials between the points of a grid. A sum of J terms
// sum_j c_j e^(2 pi i j u / G), |j| < J / 2, is known exactly on the grid u = 0 ... G - 1 once
// the grid holds one DFT of the c_j: with the terms first divided by the kernel's transform
// (`correction`) and the grid at least 1.75 times as long as the number of terms, the sum at any
// point u is the grid's values near u weighted by a Kaiser-Bessel kernel 8 cells wide, to about
// 1e-7 of the largest term. That is how the long transforms reach lengths FFTW transforms slowly:
// through grids of a length it transforms fast (the gridding of non-uniform FFTs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/fft/fft.h"

namespace fft {

class GridKernel {
  public:
    static constexpr int WIDTH = 8;
    static constexpr double OVERSAMPLING = 1.75;
    // Cells a grid keeps copied before its first value and after its last, so that interpolate
    // reads past either end without wrapping indices.
    static constexpr std::size_t GHOST_CELLS = WIDTH;

    // The one kernel, built on first use (a few milliseconds of tables; any thread).
    static const GridKernel& shared();

    // The factor a term of frequency `cycles_per_cell` (j / G, |j / G| < 1 / (2 OVERSAMPLING))
    // is multiplied by before it goes on the grid.
    double correction(double cycles_per_cell) const {
        const double position =
            (cycles_per_cell < 0 ? -cycles_per_cell : cycles_per_cell) * (2.0 * CORRECTION_STEPS);
        const auto step = static_cast<std::size_t>(position);
        const double between = position - static_cast<double>(step);
        return corrections_[step] + between * (corrections_[step + 1] - corrections_[step]);
    }

    // The sum at grid position u >= 0 from `grid`, whose cells -GHOST_CELLS ... G + GHOST_CELLS - 1
    // hold the grid's values (periodic beyond its length). Weights in single precision, from a
    // table with linear steps of 1/4096 cell (error below 1e-8).
    ComplexF interpolate(const ComplexF* grid, double u) const {
        const auto whole = static_cast<std::int64_t>(u);
        const double fraction = (u - static_cast<double>(whole)) * WEIGHT_STEPS;
        const auto row = static_cast<std::int64_t>(fraction);
        const float between = static_cast<float>(fraction - static_cast<double>(row));
        const float* low = weights_.data() + row * WIDTH;
        const float* values = reinterpret_cast<const float*>(grid + (whole - (WIDTH / 2 - 1)));
#if defined(__SSE2__)
        // Measured here: 6 ns a point against 10-12 ns for any plain loop the compiler
        // vectorised, and this runs for every sample of every band.
        const __m128 step = _mm_set1_ps(between);
        const __m128 low0 = _mm_loadu_ps(low);
        const __m128 low1 = _mm_loadu_ps(low + 4);
        const __m128 w0 =
            _mm_add_ps(low0, _mm_mul_ps(step, _mm_sub_ps(_mm_loadu_ps(low + 8), low0)));
        const __m128 w1 =
            _mm_add_ps(low1, _mm_mul_ps(step, _mm_sub_ps(_mm_loadu_ps(low + 12), low1)));
        __m128 sum = _mm_mul_ps(_mm_unpacklo_ps(w0, w0), _mm_loadu_ps(values));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_unpackhi_ps(w0, w0), _mm_loadu_ps(values + 4)));
        __m128 sum1 = _mm_mul_ps(_mm_unpacklo_ps(w1, w1), _mm_loadu_ps(values + 8));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_unpackhi_ps(w1, w1), _mm_loadu_ps(values + 12)));
        sum = _mm_add_ps(sum, sum1);
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        float lanes[4];
        _mm_storeu_ps(lanes, sum);
        return {lanes[0], lanes[1]};
#else
        // The same sums in the same order as the vector code.
        float lanes[4] = {0, 0, 0, 0};
        for (int i = 0; i < WIDTH; ++i) {
            const float weight = low[i] + between * (low[WIDTH + i] - low[i]);
            lanes[(i % 2) * 2] += weight * values[2 * i];
            lanes[(i % 2) * 2 + 1] += weight * values[2 * i + 1];
        }
        return {lanes[0] + lanes[2], lanes[1] + lanes[3]};
#endif
    }

#if defined(__x86_64__)
    // The same sum with AVX2 and FMA, for loops compiled for them (the same weights; the sums in
    // another order, and fused): a third faster. Only where the processor has both.
    __attribute__((target("avx2,fma"))) ComplexF interpolate_wide(const ComplexF* grid,
                                                                  double u) const {
        const auto whole = static_cast<std::int64_t>(u);
        const double fraction = (u - static_cast<double>(whole)) * WEIGHT_STEPS;
        const auto row = static_cast<std::int64_t>(fraction);
        const __m256 between =
            _mm256_set1_ps(static_cast<float>(fraction - static_cast<double>(row)));
        const float* low = weights_.data() + row * WIDTH;
        const float* values = reinterpret_cast<const float*>(grid + (whole - (WIDTH / 2 - 1)));
        const __m256 low_weights = _mm256_loadu_ps(low);
        const __m256 weights = _mm256_fmadd_ps(
            between, _mm256_sub_ps(_mm256_loadu_ps(low + WIDTH), low_weights), low_weights);
        // Each weight twice, for the real and imaginary parts of its cell.
        const __m256 first =
            _mm256_permutevar8x32_ps(weights, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
        const __m256 second =
            _mm256_permutevar8x32_ps(weights, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
        __m256 sum = _mm256_mul_ps(first, _mm256_loadu_ps(values));
        sum = _mm256_fmadd_ps(second, _mm256_loadu_ps(values + 8), sum);
        __m128 half = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
        half = _mm_add_ps(half, _mm_movehl_ps(half, half));
        float lanes[4];
        _mm_storeu_ps(lanes, half);
        return {lanes[0], lanes[1]};
    }
#endif

    // Whether this processor runs interpolate_wide.
    static bool has_wide();

  private:
    static constexpr int WEIGHT_STEPS = 4096;
    static constexpr int CORRECTION_STEPS = 1 << 14;

    GridKernel();

    std::vector<float> weights_;       // row q: the weights of the 8 cells at fraction q / 4096
    std::vector<double> corrections_;  // 1 / kernel transform at q / (2 CORRECTION_STEPS) cycles
};

}  // namespace fft
