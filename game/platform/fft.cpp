// FFTW plans and the chirp-z path for lengths FFTW would transform slowly.
#include "platform/fft.h"

#include <fftw3.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>

#include "platform/large_memory.h"

namespace fft {
namespace {

// FFTW's planner is not thread-safe (executing a plan is): every plan is made and destroyed under
// this lock.
std::mutex& planner_lock() {
    static std::mutex lock;
    return lock;
}

// Below this length a second thread costs more than it saves.
constexpr std::size_t THREADED_LENGTH = std::size_t{1} << 16;

enum class PlanKind { RealForward, RealInverse, ComplexForward, ComplexBackward };

struct FloatPlan {
    fftwf_plan plan = nullptr;
    ~FloatPlan() {
        std::lock_guard guard(planner_lock());
        fftwf_destroy_plan(plan);
    }
};

// Whole-signal transforms repeat the same few lengths (one song: a forward transform and four
// inverses of the same length), so plans are kept; planning a ten-million-point length costs about
// as much as one transform. A holder keeps its plan alive while another thread replaces it here.
class PlanCache {
  public:
    std::shared_ptr<FloatPlan> get(PlanKind kind, std::size_t n, void* in, void* out) {
        std::lock_guard guard(lock_);
        const auto key = std::make_pair(kind, n);
        if (auto found = plans_.find(key); found != plans_.end()) {
            return found->second;
        }
        auto made = std::make_shared<FloatPlan>();
        made->plan = create(kind, n, in, out);
        if (plans_.size() >= MAX_PLANS) {
            plans_.clear();
        }
        plans_.emplace(key, made);
        return made;
    }

  private:
    static constexpr std::size_t MAX_PLANS = 8;

    static fftwf_plan create(PlanKind kind, std::size_t n, void* in, void* out) {
        static std::once_flag threads_ready;
        std::call_once(threads_ready, [] { fftwf_init_threads(); });
        std::lock_guard guard(planner_lock());
        fftwf_plan_with_nthreads(n >= THREADED_LENGTH ? 2 : 1);
        const int length = static_cast<int>(n);
        // Measuring plans of these lengths takes seconds; estimated plans run within a few
        // percent of them here.
        switch (kind) {
            case PlanKind::RealForward:
                return fftwf_plan_dft_r2c_1d(length, static_cast<float*>(in),
                                             static_cast<fftwf_complex*>(out), FFTW_ESTIMATE);
            case PlanKind::RealInverse:
                return fftwf_plan_dft_c2r_1d(length, static_cast<fftwf_complex*>(in),
                                             static_cast<float*>(out),
                                             FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
            case PlanKind::ComplexForward:
            case PlanKind::ComplexBackward:
                return fftwf_plan_dft_1d(
                    length, static_cast<fftwf_complex*>(in), static_cast<fftwf_complex*>(out),
                    kind == PlanKind::ComplexForward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
        }
        return nullptr;
    }

    std::mutex lock_;
    std::map<std::pair<PlanKind, std::size_t>, std::shared_ptr<FloatPlan>> plans_;
};

PlanCache& plan_cache() {
    static PlanCache cache;
    return cache;
}

fftwf_complex* as_fftw(ComplexF* values) {
    return reinterpret_cast<fftwf_complex*>(values);
}

// In-place complex DFT of a fast length; `sign` -1 forward, +1 backward, unnormalised.
void complex_dft_in_place(ComplexF* values, std::size_t n, int sign) {
    const PlanKind kind = sign < 0 ? PlanKind::ComplexForward : PlanKind::ComplexBackward;
    auto plan = plan_cache().get(kind, n, values, values);
    fftwf_execute_dft(plan->plan, as_fftw(values), as_fftw(values));
}

// The padded length of a chirp-z convolution: the smallest 2^a 3^b 5^c >= n with a >= 6. FFTW
// runs such lengths markedly faster than odd ones or ones with factors of 7 (measured here at
// about 16 million points: 0.8 s against 1.2 s).
std::size_t convolution_length_at_least(std::size_t n) {
    constexpr std::size_t MIN_POWER_OF_TWO = 64;
    std::size_t best = SIZE_MAX;
    for (std::size_t p5 = MIN_POWER_OF_TWO; p5 < 2 * n + MIN_POWER_OF_TWO; p5 *= 5) {
        for (std::size_t p3 = p5; p3 < 2 * n + MIN_POWER_OF_TWO; p3 *= 3) {
            std::size_t candidate = p3;
            while (candidate < n) {
                candidate *= 2;
            }
            best = std::min(best, candidate);
        }
    }
    return best;
}

// The chirp e^(sign * i * pi * j^2 / n) for j = 0, 1, 2, ..., accurate to double rounding: j^2 is
// reduced modulo 2n exactly in integers, and the angle comes from two small tables (coarse and fine
// steps) rather than one sine and cosine per value. Generated on the fly: a stored chirp of a long
// signal would cost as much memory as the signal's spectrum.
class Chirp {
  public:
    Chirp(std::size_t n, int sign) : period_(2 * static_cast<std::uint64_t>(n)) {
        step_ = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(period_))));
        const double unit = sign * std::numbers::pi / static_cast<double>(n);
        coarse_.resize(period_ / step_ + 1);
        fine_.resize(step_);
        for (std::size_t q = 0; q < coarse_.size(); ++q) {
            coarse_[q] = std::polar(1.0, unit * static_cast<double>(q * step_));
        }
        for (std::size_t s = 0; s < fine_.size(); ++s) {
            fine_[s] = std::polar(1.0, unit * static_cast<double>(s));
        }
    }

    // Calls visit(j, chirp_j) for j = 0 ... count - 1 in order. No integer division per value:
    // j^2 mod 2n steps by a conditional subtraction, and the table index comes from a
    // floating-point reciprocal with an exact integer correction.
    template <typename Visit>
    void for_each(std::size_t count, Visit visit) const {
        const double inverse_step = 1.0 / static_cast<double>(step_);
        std::uint64_t residue = 0;  // j^2 mod 2n
        for (std::size_t j = 0; j < count; ++j) {
            auto coarse = static_cast<std::uint64_t>(static_cast<double>(residue) * inverse_step);
            std::uint64_t fine = residue - coarse * step_;
            if (static_cast<std::int64_t>(fine) < 0) {
                --coarse;
                fine += step_;
            } else if (fine >= step_) {
                ++coarse;
                fine -= step_;
            }
            visit(j, coarse_[coarse] * fine_[fine]);
            residue += 2 * j + 1;
            if (residue >= period_) {
                residue -= period_;
            }
        }
    }

  private:
    std::uint64_t period_;
    std::uint64_t step_;
    std::vector<ComplexD> coarse_;
    std::vector<ComplexD> fine_;
};

// Bluestein's chirp-z DFT: the first `outputs` bins of the length-n complex DFT of `input`
// (sign -1 forward, +1 backward, unnormalised), for any n, as a circular convolution of a fast
// length M >= n + outputs - 1. Two arrays of M complex floats are the cost in memory.
template <typename Sample>
AlignedArray<ComplexF> chirp_dft(const Sample* input, std::size_t n, std::size_t outputs,
                                 int sign) {
    const std::size_t padded = convolution_length_at_least(n + outputs - 1);
    const Chirp chirp(n, sign);

    AlignedArray<ComplexF> kernel = make_complex_array(padded);
    std::fill(kernel.begin(), kernel.end(), ComplexF{});
    chirp.for_each(std::max(n, outputs), [&](std::size_t j, ComplexD w) {
        const ComplexF value(std::conj(w));
        if (j < outputs) {
            kernel[j] = value;
        }
        if (j > 0 && j < n) {
            kernel[padded - j] = value;
        }
    });
    complex_dft_in_place(kernel.begin(), padded, -1);

    AlignedArray<ComplexF> signal = make_complex_array(padded);
    chirp.for_each(
        n, [&](std::size_t t, ComplexD w) { signal[t] = ComplexF(ComplexD(input[t]) * w); });
    std::fill(signal.begin() + n, signal.end(), ComplexF{});
    complex_dft_in_place(signal.begin(), padded, -1);
    const float scale = 1.0f / static_cast<float>(padded);
    for (std::size_t i = 0; i < padded; ++i) {
        signal[i] *= kernel[i] * scale;
    }
    kernel = {};
    complex_dft_in_place(signal.begin(), padded, +1);

    AlignedArray<ComplexF> result = make_complex_array(outputs);
    chirp.for_each(
        outputs, [&](std::size_t k, ComplexD w) { result[k] = ComplexF(ComplexD(signal[k]) * w); });
    return result;
}

// Real DFT of a length FFTW handles slowly. Even lengths pack sample pairs into a half-length
// complex signal; odd lengths transform the samples as complex values, asking only for the bins
// a real signal needs.
AlignedArray<ComplexF> real_dft_by_chirp(const float* samples, std::size_t n) {
    const std::size_t bin_count = n / 2 + 1;
    if (n % 2 == 1) {
        return chirp_dft(samples, n, bin_count, -1);
    }
    const std::size_t half = n / 2;
    AlignedArray<ComplexF> pairs = make_complex_array(half);
    for (std::size_t t = 0; t < half; ++t) {
        pairs[t] = ComplexF(samples[2 * t], samples[2 * t + 1]);
    }
    const AlignedArray<ComplexF> z = chirp_dft(pairs.begin(), half, half, -1);
    pairs = {};
    AlignedArray<ComplexF> bins = make_complex_array(bin_count);
    const double unit = -2.0 * std::numbers::pi / static_cast<double>(n);
    for (std::size_t k = 0; k < bin_count; ++k) {
        const ComplexD a(z[k % half]);
        const ComplexD b = std::conj(ComplexD(z[(half - k % half) % half]));
        const ComplexD even = 0.5 * (a + b);
        const ComplexD odd = ComplexD(0, -0.5) * (a - b);
        bins[k] = ComplexF(even + std::polar(1.0, unit * static_cast<double>(k)) * odd);
    }
    return bins;
}

// Inverse of real_dft_by_chirp for an even output length m = 2 * half: the bins fold into the
// half-length spectrum of the sample pairs, which one backward chirp-z transform unpacks. The bins
// are all read before `out` is written, so `out` may overlay them.
void inverse_real_dft_by_chirp(const ComplexF* bins, std::size_t half, float* out) {
    const double unit = 2.0 * std::numbers::pi / static_cast<double>(2 * half);
    AlignedArray<ComplexF> folded = make_complex_array(half);
    for (std::size_t k = 0; k < half; ++k) {
        const ComplexD a(bins[k]);
        const ComplexD b = std::conj(ComplexD(bins[half - k]));
        const ComplexD twiddle = std::polar(1.0, unit * static_cast<double>(k));
        folded[k] = ComplexF((a + b) + ComplexD(0, 1) * twiddle * (a - b));
    }
    const AlignedArray<ComplexF> pairs = chirp_dft(folded.begin(), half, half, +1);
    for (std::size_t t = 0; t < half; ++t) {
        out[2 * t] = pairs[t].real();
        out[2 * t + 1] = pairs[t].imag();
    }
}

}  // namespace

void AlignedFree::operator()(void* memory) const {
    std::free(memory);
}

AlignedArray<float> make_float_array(std::size_t count) {
    auto* memory = static_cast<float*>(
        large_memory::allocate(std::max<std::size_t>(count, 1) * sizeof(float)));
    return {std::unique_ptr<float[], AlignedFree>(memory), count};
}

AlignedArray<ComplexF> make_complex_array(std::size_t count) {
    auto* memory = static_cast<ComplexF*>(
        large_memory::allocate(std::max<std::size_t>(count, 1) * sizeof(ComplexF)));
    return {std::unique_ptr<ComplexF[], AlignedFree>(memory), count};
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

bool is_fast_length(std::size_t n) {
    if (n == 0) {
        return false;
    }
    for (std::size_t factor : {2, 3, 5, 7}) {
        while (n % factor == 0) {
            n /= factor;
        }
    }
    return n == 1 || n == 11 || n == 13;
}

AlignedArray<ComplexF> real_dft(const float* samples, std::size_t n) {
    if (!is_fast_length(n)) {
        return real_dft_by_chirp(samples, n);
    }
    AlignedArray<ComplexF> bins = make_complex_array(n / 2 + 1);
    // FFTW reuses a plan only on arrays aligned like the ones it was made for.
    AlignedArray<float> aligned_copy;
    if (fftwf_alignment_of(const_cast<float*>(samples)) != 0) {
        aligned_copy = make_float_array(n);
        std::copy(samples, samples + n, aligned_copy.begin());
        samples = aligned_copy.begin();
    }
    auto* input = const_cast<float*>(samples);  // an out-of-place forward plan preserves its input
    auto plan = plan_cache().get(PlanKind::RealForward, n, input, bins.begin());
    fftwf_execute_dft_r2c(plan->plan, input, as_fftw(bins.begin()));
    return bins;
}

void inverse_real_dft_in_place(ComplexF* bins, std::size_t bin_count) {
    const std::size_t m = 2 * (bin_count - 1);
    bins[0] = ComplexF(bins[0].real(), 0.0f);
    bins[bin_count - 1] = ComplexF(bins[bin_count - 1].real(), 0.0f);
    auto* out = reinterpret_cast<float*>(bins);
    if (!is_fast_length(m)) {
        inverse_real_dft_by_chirp(bins, m / 2, out);
        return;
    }
    auto plan = plan_cache().get(PlanKind::RealInverse, m, bins, out);
    fftwf_execute_dft_c2r(plan->plan, as_fftw(bins), out);
}

}  // namespace fft
