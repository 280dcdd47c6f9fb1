// Real DFTs over FFTW: a fixed-length double-precision transform for short windows (live analysis,
// pattern chunks) and single-precision whole-signal transforms of any length in O(n log n).
//
// Conventions: the forward real DFT is unnormalised, X[k] = sum x[t] e^(-2 pi i k t / n) for
// k = 0 ... n/2; the inverse real DFT of length m = 2 (B - 1) is unnormalised too (it gives m times
// the exact inverse), ignores the imaginary parts of bin 0 and bin B - 1, and treats bin B - 1 as
// the Nyquist bin. Plans are created under one planner lock, so any thread may make them.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace fft {

using ComplexF = std::complex<float>;
using ComplexD = std::complex<double>;

// Frees memory from make_*_array.
struct AlignedFree {
    void operator()(void* memory) const;
};

// An array in aligned memory (as FFTW's SIMD code wants it; large ones on huge pages), with its
// length.
template <typename T>
struct AlignedArray {
    std::unique_ptr<T[], AlignedFree> data;
    std::size_t size = 0;

    T* begin() const { return data.get(); }
    T* end() const { return data.get() + size; }
    T& operator[](std::size_t i) const { return data[i]; }
};

// Uninitialised aligned array of `count` elements (any thread).
AlignedArray<float> make_float_array(std::size_t count);
AlignedArray<ComplexF> make_complex_array(std::size_t count);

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

// Whether n is a length FFTW transforms fast: 2^a 3^b 5^c 7^d, times at most one 11 or 13.
bool is_fast_length(std::size_t n);

// Single-precision real DFT of all n samples (n >= 1): returns n/2 + 1 bins. Lengths that FFTW
// would transform slowly (large prime factors) go through a chirp-z convolution of a fast padded
// length. Uses two threads for long signals. Any thread.
AlignedArray<ComplexF> real_dft(const float* samples, std::size_t n);

// Unnormalised inverse real DFT of length m = 2 (bin_count - 1) (bin_count >= 2), in place: the
// m samples replace the bins, read as floats from reinterpret_cast<float*>(bins). `bins` comes from
// make_complex_array (FFTW reuses plans only on aligned arrays). Any thread.
void inverse_real_dft_in_place(ComplexF* bins, std::size_t bin_count);

}  // namespace fft
