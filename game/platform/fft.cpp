// The short double-precision transform, the Hann window and the planner lock.
#include "platform/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fft {

std::mutex& planner_lock() {
    static std::mutex lock;
    return lock;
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
    // Measured once per process (FFTW keeps the result as wisdom); later instances plan at once.
    plan_ = fftw_plan_dft_r2c_1d(n, input_, reinterpret_cast<fftw_complex*>(output_), FFTW_MEASURE);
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
