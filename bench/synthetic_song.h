// The benchmarks' song: a bass line, a melody, a high tone and hi-hat-like noise bursts twice a
// second, so every band has something in it. Deterministic, any length.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>

namespace bench_song {

// Sample t of the song at 44,100 Hz, within [-0.8, 0.8]. `noise_state` carries the noise from one
// sample to the next; start it at NOISE_SEED.
inline constexpr unsigned NOISE_SEED = 12345;
inline float sample_at(std::size_t t, unsigned& noise_state) {
    const double seconds = static_cast<double>(t) / 44100;
    noise_state = noise_state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(noise_state >> 8) / (1 << 23) - 1.0;
    const double beat = std::fmod(seconds, 0.5) < 0.05 ? 1.0 : 0.0;
    return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 55 * seconds) +
                              0.2 * std::sin(2 * std::numbers::pi * 440 * seconds) +
                              0.1 * std::sin(2 * std::numbers::pi * 3000 * seconds) +
                              0.2 * beat * noise);
}

}  // namespace bench_song
