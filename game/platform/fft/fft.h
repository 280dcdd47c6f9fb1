// Real DFTs over FFTW: a fixed-length double-precision transform for short windows (live analysis,
// pattern chunks), the Hann window, and the lock every FFTW plan is made under. Long signals of
// any length go through fft_long.h.
//
// Conventions: the forward real DFT is unnormalised, X[k] = sum x[t] e^(-2 pi i k t / n) for
// k = 0 ... n/2.
#pragma once

#include <complex>
#include <cstddef>
#include <mutex>
#include <vector>

namespace fft {

using ComplexF = std::complex<float>;
using ComplexD = std::complex<double>;

// FFTW's planner is not thread-safe (executing a plan is): every plan is made and destroyed under
// this lock, from any thread.
std::mutex& planner_lock();

// The sum of the magnitudes of `count` bins, |X| = sqrt(re^2 + im^2), added in pairs (any thread).
double magnitude_sum(const ComplexD* bins, std::size_t count);

// Symmetric Hann window of length n: 0.5 - 0.5 cos(2 pi t / (n - 1)); [1.0] for n = 1 (any thread).
std::vector<double> hann_window(int n);

// A double-precision real DFT of one fixed length, planned once at construction and reused.
// One instance belongs to one thread at a time.
class RealDft {
  public:
    explicit RealDft(int n);
    ~RealDft();
    RealDft(const RealDft&) = delete;
    RealDft& operator=(const RealDft&) = delete;

    int size() const { return size_; }
    // The n samples to transform; filled by the caller before forward().
    double* input() { return input_; }
    // Transforms input() and returns its n/2 + 1 bins (valid until the next call).
    const ComplexD* forward();

  private:
    int size_;
    double* input_;
    ComplexD* output_;
    void* plan_;
};

}  // namespace fft
