// The audio engine's heavy work on a synthetic four-minute song, in one process: the band filter
// (a song the engine has not seen), the four bands' patterns as the loading task makes them, a
// level start's copy, and one live analysis. Two song lengths: 240 s exactly (10,584,000 = 2^6 3^3
// 5^3 7^2 samples, a length FFTW transforms directly) and one sample more (a prime). The long ones
// show, beside each repetition and the median, the process's first run (first_ms): the cold
// one a player meets, with plans, tables and pages still to be made. The load benchmark
// (load_song.cpp) measures a whole load in a fresh process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "audio/audio_engine.h"
#include "synthetic_song.h"

namespace {

constexpr std::size_t SONG_240S = 240 * 44100;
constexpr std::size_t PRIME_SONG = SONG_240S + 1;

SharedSamples synthetic_song(std::size_t length) {
    auto samples = std::make_shared<SampleBuffer>(length);
    unsigned noise_state = bench_song::NOISE_SEED;
    for (std::size_t t = 0; t < length; ++t) {
        (*samples)[t] = bench_song::sample_at(t, noise_state);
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

// Records one timed run of a long benchmark, and the first run of it in this process as the
// counter first_ms (also on the aggregate rows, so the median and the first sit side by side).
// `which` names the benchmark.
void record_run(benchmark::State& state, const std::string& which,
                std::chrono::steady_clock::duration took) {
    static std::map<std::string, double> first_ms;
    const double seconds = std::chrono::duration<double>(took).count();
    state.SetIterationTime(seconds);
    state.counters["first_ms"] = first_ms.emplace(which, seconds * 1e3).first->second;
}

// The band filter on a song the engine has not seen: the first call filters all four bands.
void filter_bands_cold(benchmark::State& state, std::size_t length) {
    const SharedSamples& song = song_of_length(length);
    for (auto _ : state) {
        auto engine = std::make_unique<AudioEngine>();
        engine->set_song_buffer(song);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine->get_filtered_audio(1));
        record_run(state, "filter " + std::to_string(length),
                   std::chrono::steady_clock::now() - start);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

// The loading task's work once a song is decoded: the patterns of bands 0 to 3 in turn.
void patterns_of_four_bands(benchmark::State& state, std::size_t length) {
    const SharedSamples& song = song_of_length(length);
    for (auto _ : state) {
        auto engine = std::make_unique<AudioEngine>();
        engine->set_song_buffer(song);
        const auto start = std::chrono::steady_clock::now();
        for (int band = 0; band < 4; ++band) {
            benchmark::DoNotOptimize(engine->generate_obstacle_patterns(band));
        }
        record_run(state, "patterns " + std::to_string(length),
                   std::chrono::steady_clock::now() - start);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

void BM_BandFilter240s(benchmark::State& state) {
    filter_bands_cold(state, SONG_240S);
}
void BM_BandFilter240sPrime(benchmark::State& state) {
    filter_bands_cold(state, PRIME_SONG);
}
void BM_Patterns240s(benchmark::State& state) {
    patterns_of_four_bands(state, SONG_240S);
}
void BM_Patterns240sPrime(benchmark::State& state) {
    patterns_of_four_bands(state, PRIME_SONG);
}

// A level start after loading: the band's kept copy, shared rather than copied.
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
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_BandFilter240sPrime)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_Patterns240s)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_Patterns240sPrime)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(LONG_REPETITIONS);
BENCHMARK(BM_LevelStart240s)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LiveAnalysis)->Unit(benchmark::kMicrosecond);

}  // namespace
