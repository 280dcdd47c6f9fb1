// The short double-precision transform, the magnitude sum, the Hann window and the planner lock.
#include "platform/fft/fft.h"

#include <fftw3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fft {

std::mutex& planner_lock() {
    static std::mutex lock;
    return lock;
}

double magnitude_sum(const ComplexD* bins, std::size_t count) {
    const auto* values = reinterpret_cast<const double*>(bins);
    double lanes[2] = {0.0, 0.0};
    std::size_t k = 0;
#if defined(__SSE2__)
    // Two square roots at once: the plain loop cannot be vectorised without giving up errno,
    // and this sum runs for every chunk of every band (a fifth of a chunk's time here).
    __m128d sum = _mm_setzero_pd();
    for (; k + 2 <= count; k += 2) {
        const __m128d first = _mm_loadu_pd(values + 2 * k);
        const __m128d second = _mm_loadu_pd(values + 2 * k + 2);
        const __m128d re = _mm_unpacklo_pd(first, second);
        const __m128d im = _mm_unpackhi_pd(first, second);
        sum = _mm_add_pd(sum, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im))));
    }
    _mm_storeu_pd(lanes, sum);
#endif
    for (; k < count; ++k) {
        const double re = values[2 * k];
        const double im = values[2 * k + 1];
        lanes[k % 2] += std::sqrt(re * re + im * im);
    }
    return lanes[0] + lanes[1];
}

std::vector<double> hann_window(int n) {
    if (n == 1) {
        return {1.0};
    }
    std::vector<double> window(std::max(n, 0));
    for (int t = 0; t < n; ++t) {
        window[t] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / (n - 1));
    }
    return window;
}

RealDft::RealDft(int n) : size_(n) {
    input_ = fftw_alloc_real(n);
    output_ = reinterpret_cast<ComplexD*>(fftw_alloc_complex(n / 2 + 1));
    std::lock_guard guard(planner_lock());
    // Estimated, not measured: a measured plan may differ from one run to the next, and with it
    // the last bits of a song's chunk energies, which must be the same on every load.
    plan_ =
        fftw_plan_dft_r2c_1d(n, input_, reinterpret_cast<fftw_complex*>(output_), FFTW_ESTIMATE);
}

RealDft::~RealDft() {
    {
        std::lock_guard guard(planner_lock());
        fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    }
    fftw_free(input_);
    fftw_free(output_);
}

const ComplexD* RealDft::forward() {
    fftw_execute(static_cast<fftw_plan>(plan_));
    return output_;
}

}  // namespace fft
