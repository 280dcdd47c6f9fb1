// The audio engine's heavy work on a synthetic four-minute song: the band filter (cold), the
// four bands' patterns as the loading task makes them, a level start's filtered copy, and one live
// analysis. Two song lengths: 240 s exactly (10,584,000 = 2^6 3^3 5^3 7^2 samples, a length FFTW
// transforms directly) and one sample more (a prime, the worst case for a transform).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "audio/audio_engine.h"

namespace {

constexpr std::size_t SONG_240S = 240 * 44100;
constexpr std::size_t PRIME_SONG = SONG_240S + 1;

// A bass line, a melody, hi-hat-like noise bursts: something in every band.
SharedSamples synthetic_song(std::size_t length) {
    auto samples = std::make_shared<SampleBuffer>(length);
    unsigned noise_state = 12345;
    for (std::size_t t = 0; t < length; ++t) {
        const double seconds = static_cast<double>(t) / 44100;
        noise_state = noise_state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(noise_state >> 8) / (1 << 23) - 1.0;
        const double beat = std::fmod(seconds, 0.5) < 0.05 ? 1.0 : 0.0;
        (*samples)[t] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 55 * seconds) +
                                           0.2 * std::sin(2 * std::numbers::pi * 440 * seconds) +
                                           0.1 * std::sin(2 * std::numbers::pi * 3000 * seconds) +
                                           0.2 * beat * noise);
    }
    return samples;
}

// Made on first use, so a run of one benchmark holds only its own song.
const SharedSamples& song_of_length(std::size_t length) {
    if (length == SONG_240S) {
        static const SharedSamples song = synthetic_song(SONG_240S);
        return song;
    }
    static const SharedSamples prime_song = synthetic_song(PRIME_SONG);
    return prime_song;
}

// One band from a song the engine has not seen: forward and inverse transforms of the song.
void filter_one_band_cold(benchmark::State& state, std::size_t length) {
    const SharedSamples& song = song_of_length(length);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<AudioEngine>();
        engine->set_song_buffer(song);
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine->get_filtered_audio(1));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

// The loading task's work once a song is decoded: the patterns of bands 0 to 3 in turn.
void patterns_of_four_bands(benchmark::State& state, std::size_t length) {
    const SharedSamples& song = song_of_length(length);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<AudioEngine>();
        engine->set_song_buffer(song);
        state.ResumeTiming();
        for (int band = 0; band < 4; ++band) {
            benchmark::DoNotOptimize(engine->generate_obstacle_patterns(band));
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

void BM_BandFilter240s(benchmark::State& state) {
    filter_one_band_cold(state, SONG_240S);
}
void BM_BandFilter240sPrime(benchmark::State& state) {
    filter_one_band_cold(state, PRIME_SONG);
}
void BM_Patterns240s(benchmark::State& state) {
    patterns_of_four_bands(state, SONG_240S);
}
void BM_Patterns240sPrime(benchmark::State& state) {
    patterns_of_four_bands(state, PRIME_SONG);
}

// A level start after loading: the band's filtered copy of the song the patterns came from.
void BM_LevelStart240s(benchmark::State& state) {
    AudioEngine engine;
    engine.set_song_buffer(song_of_length(SONG_240S));
    for (int band = 0; band < 4; ++band) {
        engine.generate_obstacle_patterns(band);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.get_filtered_audio(2));
    }
}

// One frame's live analysis of the window about to play.
void BM_LiveAnalysis(benchmark::State& state) {
    AudioEngine engine;
    engine.set_audio_buffer(song_of_length(SONG_240S));
    engine.samples_played = 44100 * 60;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.analyze_fft());
    }
}

constexpr int LONG_REPETITIONS = 5;

BENCHMARK(BM_BandFilter240s)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_BandFilter240sPrime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_Patterns240s)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_Patterns240sPrime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_LevelStart240s)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveAnalysis)->Unit(benchmark::kMicrosecond);

}  // namespace
