// Songs built to provoke flashing, and a song of real length, all synthesised at 44,100 Hz:
// what the flash check plays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/sample_buffers.h"

namespace flash_songs {

inline constexpr int RATE = 44100;

struct Song {
    std::string name;
    SharedSamples samples;
};

// A small deterministic noise source, in [-1, 1].
class Noise {
  public:
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / (1 << 23) - 1.0;
    }

  private:
    unsigned state_ = 2024;
};

inline double sine(double hz, double seconds) {
    return std::sin(2 * std::numbers::pi * hz * seconds);
}

// A kick: a falling 120 -> 45 Hz sine with a click, decaying in about 0.15 s.
inline double kick(double since) {
    if (since < 0 || since > 0.25) {
        return 0;
    }
    const double hz = 45 + 75 * std::exp(-since * 30);
    return std::exp(-since * 18) * std::sin(2 * std::numbers::pi * hz * since);
}

template <typename SampleAt>
Song make(std::string name, double seconds, SampleAt sample_at) {
    const auto count = static_cast<std::size_t>(seconds * RATE);
    std::vector<float> samples(count);
    Noise noise;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        samples[i] = static_cast<float>(std::clamp(sample_at(t, noise), -1.0, 1.0));
    }
    return {std::move(name), std::make_shared<const SampleBuffer>(std::move(samples))};
}

// Kicks at 170 beats per minute, nothing else.
inline Song kicks_170_bpm(double seconds) {
    return make("kicks at 170 BPM", seconds, [](double t, Noise&) {
        const double beat = 60.0 / 170;
        return 0.95 * kick(std::fmod(t, beat));
    });
}

// Hi-hats eight times a second: 25 ms bursts of noise with a bright tone.
inline Song hi_hats_8_hz(double seconds) {
    return make("hi-hats at 8 Hz", seconds, [](double t, Noise& noise) {
        const double since = std::fmod(t, 0.125);
        const double n = noise.next();
        return since < 0.025 ? 0.8 * std::exp(-since * 80) * (n + 0.3 * sine(9000, t)) : 0.0;
    });
}

// Full-range loud blocks and silence alternating four times a second.
inline Song loud_silent_4_hz(double seconds) {
    return make("loud and silent blocks at 4 Hz", seconds, [](double t, Noise& noise) {
        const bool loud = std::fmod(t, 0.25) < 0.125;
        if (!loud) {
            return 0.0;
        }
        return 0.3 * sine(60, t) + 0.2 * sine(800, t) + 0.15 * sine(4000, t) + 0.3 * noise.next();
    });
}

// A song of real length: intro, verse, break and drop of four bars each, again and again, at
// 128 BPM with a bass line,
// chords, a lead, snares and hats, so every band has music that changes the way songs do.
inline Song real_length_song(double seconds) {
    return make("a real-length song", seconds, [](double t, Noise& noise) {
        const double beat = 60.0 / 128;
        const double bar = 4 * beat;
        const int section = static_cast<int>(t / (4 * bar)) % 4;  // intro, verse, break, drop
        const double in_beat = std::fmod(t, beat);
        const double in_bar = std::fmod(t, bar);
        const int step = static_cast<int>(t / beat);
        constexpr double ROOTS[] = {55.0, 43.65, 49.0, 41.2};
        const double root = ROOTS[(step / 8) % 4];
        const double n = noise.next();
        double out = 0;
        if (section != 2) {
            out += 0.7 * kick(in_beat);
        }
        if (section >= 1) {
            out += 0.25 * sine(root, t) * (0.6 + 0.4 * std::exp(-in_beat * 6));
            const bool snare = in_bar >= beat && std::fmod(in_bar - beat, 2 * beat) < 0.12;
            out += snare ? 0.35 * n * std::exp(-std::fmod(in_bar - beat, 2 * beat) * 25) : 0;
        }
        const double half = std::fmod(t, beat / 2);
        out += (section == 3 ? 0.25 : 0.12) * n * (half < 0.03 ? std::exp(-half * 90) : 0);
        out += 0.08 * (sine(root * 4, t) + sine(root * 5, t) + sine(root * 6, t));
        if (section == 3 || section == 1) {
            constexpr double LEAD[] = {880, 987.8, 1046.5, 1318.5, 1174.7, 987.8, 880, 784};
            out +=
                0.1 * sine(LEAD[(static_cast<int>(t / (beat / 2))) % 8], t) * std::exp(-half * 5);
        }
        return out;
    });
}

}  // namespace flash_songs
