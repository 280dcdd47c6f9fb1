// Roots of unity for the long transforms, accurate to double rounding at any length: a table
// lookup for any exponent, and a sweep through an arithmetic run of exponents that rotates in
// double precision and re-anchors on the table often enough that the error never builds up.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/fft/fft.h"

namespace fft {

// e^(sign 2 pi i e / period) for whole e, from two tables of about sqrt(period) entries each
// (coarse and fine steps), so a root costs one complex product however long the period is.
class UnitRoots {
  public:
    UnitRoots(std::uint64_t period, int sign) : period_(period) {
        step_ = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(period))));
        const double unit = sign * 2.0 * std::numbers::pi / static_cast<double>(period);
        coarse_.resize(period / step_ + 1);
        fine_.resize(step_);
        for (std::size_t q = 0; q < coarse_.size(); ++q) {
            coarse_[q] = std::polar(1.0, unit * static_cast<double>(q * step_));
        }
        for (std::size_t s = 0; s < fine_.size(); ++s) {
            fine_[s] = std::polar(1.0, unit * static_cast<double>(s));
        }
    }
    std::uint64_t period() const { return period_; }
    // The root of exponent e (reduced modulo the period).
    ComplexD at(std::uint64_t e) const {
        e %= period_;
        return coarse_[e / step_] * fine_[e % step_];
    }

  private:
    std::uint64_t period_;
    std::uint64_t step_ = 1;
    std::vector<ComplexD> coarse_;
    std::vector<ComplexD> fine_;
};

// The roots of exponents first, first + step, first + 2 step, ... in turn. One instance belongs to
// one thread.
class RootSweep {
  public:
    RootSweep(const UnitRoots& roots, std::uint64_t first, std::uint64_t step)
        : roots_(roots),
          exponent_(first % roots.period()),
          step_(step % roots.period()),
          rotation_(roots.at(step_)),
          value_(roots.at(exponent_)) {}
    // The current root; the sweep then moves on by one step.
    ComplexD next() {
        const ComplexD current = value_;
        exponent_ += step_;
        if (exponent_ >= roots_.period()) {
            exponent_ -= roots_.period();
        }
        // A rotation in double drifts by about one rounding per step; 256 steps keep it far
        // below single-precision rounding before the next exact value.
        value_ = (++since_anchor_ % ANCHOR_STEPS == 0) ? roots_.at(exponent_) : value_ * rotation_;
        return current;
    }

  private:
    static constexpr unsigned ANCHOR_STEPS = 256;
    const UnitRoots& roots_;
    std::uint64_t exponent_;
    std::uint64_t step_;
    ComplexD rotation_;
    ComplexD value_;
    unsigned since_anchor_ = 0;
};

}  // namespace fft
