// The Kaiser-Bessel kernel's tables.
#include "platform/fft/fft_gridding.h"

#include <cmath>
#include <numbers>

namespace fft {
namespace {

// The kernel's shape parameter for its width and the grid's oversampling (Beatty, Nishimura and
// Pauly, 2005): the least aliasing this width allows.
double shape_parameter() {
    const double width = GridKernel::WIDTH;
    const double sigma = GridKernel::OVERSAMPLING;
    return std::numbers::pi *
           std::sqrt(width * width / (sigma * sigma) * (sigma - 0.5) * (sigma - 0.5) - 0.8);
}

// The modified Bessel function I0 by its power series, which converges quickly for the kernel's
// arguments (at most about 18).
double bessel_i0(double x) {
    const double quarter_square = x * x / 4;
    double term = 1;
    double sum = 1;
    for (int k = 1; term > sum * 1e-17; ++k) {
        term *= quarter_square / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

}  // namespace

// Never destroyed: a loading task may still interpolate while the process exits.
const GridKernel& GridKernel::shared() {
    static const GridKernel& kernel = *new GridKernel;
    return kernel;
}

bool GridKernel::has_wide() {
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
#else
    return false;
#endif
}

GridKernel::GridKernel() {
    const double beta = shape_parameter();
    const double peak = bessel_i0(beta);
    // phi(x) = I0(beta sqrt(1 - (2x / WIDTH)^2)) / I0(beta) for |x| < WIDTH / 2, in cells.
    const auto kernel = [&](double x) {
        const double z = 2 * x / WIDTH;
        return std::abs(z) >= 1 ? 0.0 : bessel_i0(beta * std::sqrt(1 - z * z)) / peak;
    };
    // A point at fraction f past cell s0 + 3 takes cells s0 ... s0 + 7 at distances 3 + f - i.
    weights_.resize((WEIGHT_STEPS + 2) * WIDTH);
    for (int row = 0; row < WEIGHT_STEPS + 2; ++row) {
        for (int i = 0; i < WIDTH; ++i) {
            const double distance = (WIDTH / 2 - 1) + static_cast<double>(row) / WEIGHT_STEPS - i;
            weights_[row * WIDTH + i] = static_cast<float>(kernel(distance));
        }
    }
    // The kernel's transform in closed form: WIDTH sinh(sqrt(beta^2 - a^2)) / sqrt(beta^2 - a^2)
    // / I0(beta) with a = pi WIDTH xi (sin beyond a = beta).
    corrections_.resize(CORRECTION_STEPS + 2);
    for (int q = 0; q < CORRECTION_STEPS + 2; ++q) {
        const double a = std::numbers::pi * WIDTH * q / (2.0 * CORRECTION_STEPS);
        const double s = beta * beta - a * a;
        const double root = std::sqrt(std::abs(s));
        const double shape = root < 1e-12 ? 1.0 : (s > 0 ? std::sinh(root) : std::sin(root)) / root;
        corrections_[q] = peak / (WIDTH * shape);
    }
}

}  // namespace fft
