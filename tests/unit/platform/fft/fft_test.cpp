// The transform layer against the plain DFT formulas: the long real DFT and the inverse of chosen
// bins on lengths FFTW handles directly and on lengths with large prime factors (odd, even,
// prime), the four-step complex transform on tables of several rows, the short double-precision
// transform and the Hann window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

#include "platform/fft/fft.h"
#include "platform/fft/fft_four_step.h"
#include "platform/fft/fft_long.h"
#include "platform/fft/fft_parallel.h"
#include "support/audio_test_signals.h"

namespace {

using Complex = std::complex<double>;

// Sums every term directly, so the cost grows with the square of the length and the test lengths
// stay small. Only n / 2 + 1 bins are formed because the rest of a real signal's spectrum mirrors
// them as conjugates.
std::vector<Complex> direct_real_dft(const SampleBuffer& x) {
    const std::size_t n = x.size();
    std::vector<Complex> bins(n / 2 + 1);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        for (std::size_t t = 0; t < n; ++t) {
            // Reducing k * t modulo n in integers keeps the angle within one turn, so the sine and
            // cosine stay accurate for large products. For n = 2062, k = 1031 and t = 2061 the
            // remainder is 1031, which is exactly half a turn.
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / n;
            bins[k] += static_cast<double>(x[t]) * std::polar(1.0, angle);
        }
    }
    return bins;
}

// m times the inverse formula of length m = 2 (B - 1) over the bins kept by `keep`: bin 0 and the
// last bin count once (real parts only), the others twice.
template <typename Keep>
std::vector<double> direct_inverse(const std::vector<Complex>& bins, Keep keep) {
    const std::size_t b = bins.size();
    // The output length depends on the bin count, not on the signal the bins came from: 49 bins
    // give 96 samples, even though a signal of length 97 also has 49 bins.
    const std::size_t m = 2 * (b - 1);
    std::vector<double> y(m);
    for (std::size_t t = 0; t < m; ++t) {
        double sum = 0;
        for (std::size_t k = 0; k < b; ++k) {
            if (!keep(k)) {
                continue;
            }
            if (k == 0 || k == b - 1) {
                // The last bin turns half a circle per sample, so its factor is +1 for even t and
                // -1 for odd t. Bin 0 has the factor 1 throughout.
                sum += (k == 0 || t % 2 == 0 ? 1.0 : -1.0) * bins[k].real();
                continue;
            }
            const double angle = 2.0 * std::numbers::pi * static_cast<double>((k * t) % m) / m;
            // Doubling the real part adds the bin together with its conjugate mirror at m - k,
            // which is not stored.
            sum += 2.0 * (bins[k] * std::polar(1.0, angle)).real();
        }
        y[t] = sum;
    }
    return y;
}

double largest_magnitude(const std::vector<Complex>& values) {
    double largest = 0;
    for (const Complex& v : values) {
        largest = std::max(largest, std::abs(v));
    }
    return largest;
}

class LongDftLengthTest : public testing::TestWithParam<std::size_t> {};

// Single-precision grids: errors stay near 1e-6 of the largest bin.
TEST_P(LongDftLengthTest, BinsMatchTheFormula) {
    const SampleBuffer x = audio_test::noise(GetParam(), 7);
    const std::vector<Complex> expected = direct_real_dft(x);
    const double tolerance = 4e-6 * largest_magnitude(expected);
    // The second pass asks for the upper part of the spectrum only. For length 100 there are 51
    // bins and first_bin is 17, so 34 come back and bin k sits at index k - 17.
    for (const std::size_t first_bin : {std::size_t{0}, expected.size() / 3}) {
        bool read = false;
        // The callback has to have run by the time the call returns; the flag checks that.
        const large_memory::Array<fft::ComplexF> bins =
            fft::real_dft_bins(x.data(), x.size(), first_bin, [&read] { read = true; });
        EXPECT_TRUE(read);
        ASSERT_EQ(bins.size(), expected.size() - first_bin);
        for (std::size_t k = first_bin; k < expected.size(); ++k) {
            EXPECT_NEAR(std::abs(Complex(bins[k - first_bin]) - expected[k]), 0.0, tolerance)
                << "bin " << k << " of " << GetParam();
        }
    }
}

// Every kept span: one band low in the spectrum, one in the middle, one up to and including the
// last bin (the Nyquist bin of the inverse, real part only), and a pair of low bands together.
TEST_P(LongDftLengthTest, InverseOfChosenBinsMatchesTheFormula) {
    const std::size_t bin_count = GetParam() / 2 + 1;
    // Length 1 has a single bin, which would make the inverse length 0.
    if (bin_count < 2) {
        GTEST_SKIP() << "no inverse for fewer than two bins";
    }
    const std::size_t m = 2 * (bin_count - 1);
    const SampleBuffer parts = audio_test::noise(2 * bin_count, 11);
    std::vector<Complex> spectrum(bin_count);
    std::vector<fft::ComplexF> stored(bin_count);
    for (std::size_t k = 0; k < bin_count; ++k) {
        spectrum[k] = Complex(parts[2 * k], parts[2 * k + 1]);
        stored[k] = fft::ComplexF(spectrum[k]);
    }
    // The error allowance grows with the square root of the length, as the typical size of a sum
    // of m random terms does.
    const double tolerance = 4e-6 * std::sqrt(static_cast<double>(m)) * 2;
    struct Case {
        fft::BinSpan first, second;
    };
    const std::size_t b = bin_count;
    // Spans are half open, so {b / 2, b} includes the last bin, and the paired spans meet at b / 8
    // + 1 without sharing a bin. Lengths 2 and 3 have only two bins, and there the last case
    // shrinks to {1, 1} and keeps none at all.
    const Case cases[] = {
        {{0, b / 5 + 1}, {}}, {{b / 4, b / 2 + 1}, {}},
        {{b / 2, b}, {}},     {{1, b / 8 + 1}, {b / 8 + 1, b / 4 + 2}},
        {{}, {1, b / 3 + 1}},
    };
    for (const Case& c : cases) {
        const auto in = [](fft::BinSpan s) {
            return [s](std::size_t k) { return k >= s.first && k < s.last; };
        };
        const std::vector<double> first = direct_inverse(spectrum, in(c.first));
        const std::vector<double> second = direct_inverse(spectrum, in(c.second));
        std::vector<int> seen(m, 0);
        bool read = false;
        // Samples arrive in blocks of 64 with a shorter last one: m = 96 gives blocks of 64 and
        // 32. The second output pointer is null exactly when the second span is empty, whereas the
        // first is read even if its own span is empty and must then hold zeros.
        fft::inverse_of_bins(
            {stored.data(), 0, stored.size()}, m, c.first, c.second, 64,
            [&](int, std::size_t t0, std::size_t count, const float* a, const float* s) {
                EXPECT_EQ(t0 % 64, 0u);
                EXPECT_EQ(count, std::min<std::size_t>(64, m - t0));
                ASSERT_EQ(s == nullptr, c.second.empty());
                for (std::size_t i = 0; i < count; ++i) {
                    ++seen[t0 + i];
                    EXPECT_NEAR(a[i], first[t0 + i], tolerance) << "sample " << t0 + i;
                    if (s) {
                        EXPECT_NEAR(s[i], second[t0 + i], tolerance) << "sample " << t0 + i;
                    }
                }
            },
            [&read] { read = true; });
        EXPECT_TRUE(read);
        const bool zeros = c.first.empty() && c.second.empty();
        // With no bins in either span no block is delivered, yet the read callback is still
        // expected to have run.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), zeros ? 0 : static_cast<long>(m))
            << "every sample exactly once (none for no bins), length " << m;
    }
}

// 1, 2, 3, 64 and 100 are lengths FFTW transforms directly; 97 and 1031 are primes; 202 = 2 * 101
// and 2062 = 2 * 1031 are even with a large prime factor.
INSTANTIATE_TEST_SUITE_P(Lengths, LongDftLengthTest,
                         testing::Values(1, 2, 3, 64, 100, 97, 202, 1031, 2062));

TEST(LongDftTest, FourStepTransformMatchesDirectSumsOnManyRows) {
    // Past the longest short transform, so the table has several rows and columns.
    const std::size_t length = fft::LongDft::MAX_SHORT_LENGTH * 3 + 5;
    for (const fft::Direction direction : {fft::Direction::Forward, fft::Direction::Backward}) {
        const fft::LongDft dft = fft::LongDft::at_least(length, direction);
        const std::size_t n = dft.size();
        EXPECT_GE(n, length);
        EXPECT_LT(n, length + length / 50) << "a fast length close above";
        EXPECT_GT(dft.rows(), 1u);
        const SampleBuffer parts = audio_test::noise(2 * n, 5);
        // Input j is computed from the noise on demand, so the row callback and the direct sum
        // below read the same values without a second array.
        const auto value = [&](std::size_t j) {
            return fft::ComplexF(parts[2 * j], parts[2 * j + 1]);
        };
        std::vector<fft::ComplexF> out(n);
        dft.run(out.data(), [&](std::size_t first_row, std::size_t count, fft::ComplexF* buffer) {
            for (std::size_t c = 0; c < dft.row_length(); ++c) {
                for (std::size_t r = 0; r < count; ++r) {
                    // A table row is not a contiguous piece of the input: it steps through it by
                    // rows(). With 3 rows, row 1 would hold inputs 1, 4, 7 and so on. The callback
                    // gets a batch of rows, so the buffer index counts from the batch's start and
                    // the input index from first_row.
                    buffer[r * dft.row_length() + c] = value(first_row + r + dft.rows() * c);
                }
            }
        });
        const double sign = direction == fft::Direction::Forward ? -1.0 : 1.0;
        // Each direct sum runs over all n inputs, so only a few outputs are checked: both ends and
        // some in between. The backward direction is compared without dividing by n, so run() has
        // to leave its result unscaled.
        for (const std::size_t t : {std::size_t{0}, std::size_t{1}, n / 3, n / 2 + 7, n - 1}) {
            Complex expected = 0;
            for (std::size_t j = 0; j < n; ++j) {
                const double angle =
                    sign * 2.0 * std::numbers::pi * static_cast<double>((j * t) % n) / n;
                expected += Complex(value(j)) * std::polar(1.0, angle);
            }
            EXPECT_NEAR(std::abs(Complex(out[t]) - expected), 0.0, 2e-5 * std::sqrt(n))
                << "output " << t;
        }
    }
}

TEST(LongDftTest, WorkIsSplitOnceOverTwoWorkers) {
    struct Case {
        std::size_t first, last, grain;
    };
    // A range is split only if it is longer than the grain: 10 items with grain 4 use two workers,
    // 1 item with grain 1 uses one. The empty range {5, 5} still expects one worker, so the
    // callback must be called once with nothing to do.
    for (const Case c : {Case{0, 1, 1}, Case{0, 10, 4}, Case{3, 1000, 16}, Case{5, 5, 1}}) {
        std::vector<int> visits(c.last, 0);
        std::set<int> workers;
        std::mutex lock;
        fft::split_over_two_threads(c.first, c.last, c.grain,
                                    [&](int worker, std::size_t begin, std::size_t end) {
                                        // The callback can run on two threads at once, and the set
                                        // of workers is shared between them.
                                        std::lock_guard guard(lock);
                                        workers.insert(worker);
                                        for (std::size_t i = begin; i < end; ++i) {
                                            ++visits[i];
                                        }
                                    });
        for (std::size_t i = c.first; i < c.last; ++i) {
            EXPECT_EQ(visits[i], 1) << i;
        }
        EXPECT_EQ(workers.size(), c.last - c.first > c.grain ? 2u : 1u) << c.last;
    }
}

TEST(FftTest, MagnitudeSumAddsEveryBinsMagnitude) {
    // 3-4-5 triangles and an odd count, so the last bin falls outside the pairs.
    const std::vector<Complex> bins = {{3, 4}, {0, -2}, {-6, 8}, {1, 0}, {0, 0}};
    for (std::size_t count = 0; count <= bins.size(); ++count) {
        // Running totals indexed by count: magnitudes 5, 2, 10, 1 and 0 add up to 5, 7, 17, 18 and
        // 18, with 0 for no bins.
        const double expected = std::vector<double>{0, 5, 7, 17, 18, 18}[count];
        EXPECT_DOUBLE_EQ(fft::magnitude_sum(bins.data(), count), expected) << count << " bins";
    }
}

TEST(FftTest, HannWindowIsSymmetricWithZeroEnds) {
    const std::vector<double> window = fft::hann_window(2048);
    ASSERT_EQ(window.size(), 2048u);
    EXPECT_DOUBLE_EQ(window[0], 0.0);
    EXPECT_NEAR(window[2047], 0.0, 1e-15);
    // The period is 2047, one less than the length, which puts a zero at both ends and makes the
    // two middle samples equal. Dividing by 2048 instead would break both checks.
    EXPECT_NEAR(window[1023], window[1024], 1e-15);
    EXPECT_NEAR(window[1], 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi / 2047), 1e-15);
}

TEST(FftTest, RealDftOfFixedLengthMatchesTheFormula) {
    const SampleBuffer x = audio_test::noise(64, 3);
    const std::vector<Complex> expected = direct_real_dft(x);
    fft::RealDft dft(64);
    for (int t = 0; t < 64; ++t) {
        // The samples go into the transform's own input buffer, which has to be filled before
        // forward() is called.
        dft.input()[t] = x[t];
    }
    const fft::ComplexD* bins = dft.forward();
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // This transform works in double precision, so the tolerance is a small absolute one
        // rather than a fraction of the largest bin.
        EXPECT_NEAR(std::abs(bins[k] - expected[k]), 0.0, 1e-9) << "bin " << k;
    }
}

}  // namespace
