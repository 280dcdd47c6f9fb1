// Synthesised signals for the audio engine's tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/sample_buffers.h"

namespace audio_test {

// amplitude * sin(2 pi * cycles * t / period) for t = 0 ... length - 1: a tone that sits exactly on
// bin `cycles` of a transform of `period` samples.
inline SampleBuffer tone(std::size_t length, double cycles, std::size_t period, double amplitude) {
    SampleBuffer samples(length);
    for (std::size_t t = 0; t < length; ++t) {
        samples[t] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * cycles * static_cast<double>(t) /
                                 static_cast<double>(period)));
    }
    return samples;
}

// Power of one frequency in the samples (Goertzel), normalised so a sine of amplitude a gives
// about a^2 / 4 (when the window holds whole periods).
inline double tone_power(const SampleBuffer& samples, double frequency, int rate = 44100) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double previous = 0;
    double before_previous = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - before_previous;
        before_previous = previous;
        previous = current;
    }
    const double power = previous * previous + before_previous * before_previous -
                         coefficient * previous * before_previous;
    const double n = static_cast<double>(samples.size());
    return power / (n * n);
}

inline SharedSamples shared(SampleBuffer samples) {
    return std::make_shared<const SampleBuffer>(std::move(samples));
}

// Deterministic noise in [-1, 1].
inline SampleBuffer noise(std::size_t length, unsigned seed) {
    SampleBuffer samples(length);
    unsigned state = seed;
    for (float& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    return samples;
}

}  // namespace audio_test
