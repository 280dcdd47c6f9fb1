// The transform layer against the plain DFT formulas, on lengths FFTW handles directly and on
// lengths that take the chirp-z path (large prime factors, odd and even).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform/fft.h"
#include "support/audio_test_signals.h"

namespace {

using Complex = std::complex<double>;

std::vector<Complex> direct_real_dft(const SampleBuffer& x) {
    const std::size_t n = x.size();
    std::vector<Complex> bins(n / 2 + 1);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        for (std::size_t t = 0; t < n; ++t) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / n;
            bins[k] += static_cast<double>(x[t]) * std::polar(1.0, angle);
        }
    }
    return bins;
}

// m times the inverse formula: bin 0 and the last bin count once (real parts only), the others
// twice.
std::vector<double> direct_inverse(const std::vector<Complex>& bins) {
    const std::size_t b = bins.size();
    const std::size_t m = 2 * (b - 1);
    std::vector<double> y(m);
    for (std::size_t t = 0; t < m; ++t) {
        double sum = bins[0].real() + (t % 2 == 0 ? 1.0 : -1.0) * bins[b - 1].real();
        for (std::size_t k = 1; k + 1 < b; ++k) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>((k * t) % m) / m;
            sum += 2.0 * (bins[k] * std::polar(1.0, angle)).real();
        }
        y[t] = sum;
    }
    return y;
}

class FftLengthTest : public testing::TestWithParam<std::size_t> {};

TEST_P(FftLengthTest, ForwardMatchesTheFormula) {
    const SampleBuffer x = audio_test::noise(GetParam(), 7);
    const std::vector<Complex> expected = direct_real_dft(x);
    const fft::AlignedArray<fft::ComplexF> bins = fft::real_dft(x.data(), x.size());
    // Single precision: errors scale with the spectrum's overall size (about sqrt(n)).
    const double tolerance = 2e-5 * std::sqrt(static_cast<double>(x.size())) * 4;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(bins[k].real(), expected[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR(bins[k].imag(), expected[k].imag(), tolerance) << "bin " << k;
    }
}

TEST_P(FftLengthTest, InverseMatchesTheFormulaIgnoringEdgeImaginaryParts) {
    const std::size_t bin_count = GetParam() / 2 + 1;
    if (bin_count < 2) {
        GTEST_SKIP() << "no inverse for fewer than two bins";
    }
    const SampleBuffer parts = audio_test::noise(2 * bin_count, 11);
    std::vector<Complex> spectrum(bin_count);
    fft::AlignedArray<fft::ComplexF> bins = fft::make_complex_array(bin_count);
    for (std::size_t k = 0; k < bin_count; ++k) {
        spectrum[k] = Complex(parts[2 * k], parts[2 * k + 1]);
        bins[k] = fft::ComplexF(spectrum[k]);
    }
    const std::vector<double> expected = direct_inverse(spectrum);
    fft::inverse_real_dft_in_place(bins.begin(), bin_count);
    const auto* out = reinterpret_cast<const float*>(bins.begin());
    const double tolerance = 2e-5 * std::sqrt(static_cast<double>(expected.size())) * 4;
    for (std::size_t t = 0; t < expected.size(); ++t) {
        EXPECT_NEAR(out[t], expected[t], tolerance) << "sample " << t;
    }
}

// 1, 2, 3, 64 and 100 are fast lengths. 97 and 1031 are primes (the odd chirp-z path forward;
// 1031's inverse length 1030 = 2 * 5 * 103 is not fast either); 202 = 2 * 101 and 402 = 2 * 3 * 67
// take the even chirp-z path both ways.
INSTANTIATE_TEST_SUITE_P(Lengths, FftLengthTest,
                         testing::Values(1, 2, 3, 64, 100, 97, 202, 402, 1031));

TEST(FftTest, FastLengthsAreSmoothNumbers) {
    EXPECT_TRUE(fft::is_fast_length(10'584'000));  // 2^6 3^3 5^3 7^2: a 240 s song
    EXPECT_TRUE(fft::is_fast_length(2 * 11));
    EXPECT_FALSE(fft::is_fast_length(10'584'001));  // prime
    EXPECT_FALSE(fft::is_fast_length(11 * 13));
    EXPECT_FALSE(fft::is_fast_length(0));
}

TEST(FftTest, HannWindowIsSymmetricWithZeroEnds) {
    const std::vector<double> window = fft::hann_window(2048);
    ASSERT_EQ(window.size(), 2048u);
    EXPECT_DOUBLE_EQ(window[0], 0.0);
    EXPECT_NEAR(window[2047], 0.0, 1e-15);
    EXPECT_NEAR(window[1023], window[1024], 1e-15);
    EXPECT_NEAR(window[1], 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi / 2047), 1e-15);
}

TEST(FftTest, RealDftOfFixedLengthMatchesTheFormula) {
    const SampleBuffer x = audio_test::noise(64, 3);
    const std::vector<Complex> expected = direct_real_dft(x);
    fft::RealDft dft(64);
    for (int t = 0; t < 64; ++t) {
        dft.input()[t] = x[t];
    }
    const fft::ComplexD* bins = dft.forward();
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(std::abs(bins[k] - expected[k]), 0.0, 1e-9) << "bin " << k;
    }
}

}  // namespace
