// One whole song load in a fresh process, as a player meets it after the download: the WAV
// decoded, then the patterns of bands 0 to 3 (the first of them filters the four bands), then a
// level start. Prints the wall and CPU time of each stage and the resident memory above the idle
// process (an engine built, nothing loaded), in bytes per sample of song: the peak during the
// load, what stays once it is done, and what stays while a level plays. bench/load_bench.sh runs
// it at the lengths that matter, one process each.
//
//   vantorix_load_bench SONG.wav                    one load
//   vantorix_load_bench --one-thread SONG.wav       one load, the transforms on one thread only
//   vantorix_load_bench --write-wav FRAMES SONG.wav  writes the synthetic test song: stereo,
//                                                    16-bit, 44,100 Hz, FRAMES frames
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../synthetic_song.h"
#include "audio/audio_engine.h"
#include "platform/audio_decoder.h"
#include "platform/fft/fft_parallel.h"

namespace {

constexpr double LONGEST_SONG_SECONDS = 60 * 60;

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int write_song(long long frames, const char* path) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    constexpr long long BLOCK = 1 << 16;
    std::vector<short> block(2 * BLOCK);
    unsigned noise = bench_song::NOISE_SEED;
    for (long long done = 0; done < frames;) {
        const long long count = std::min(BLOCK, frames - done);
        for (long long i = 0; i < count; ++i) {
            const float sample = bench_song::sample_at(static_cast<std::size_t>(done + i), noise);
            block[2 * i] = block[2 * i + 1] = static_cast<short>(std::lround(sample * 32767));
        }
        sf_writef_short(file, block.data(), count);
        done += count;
    }
    sf_close(file);
    return 0;
}

int load_song(const char* path) {
    AudioEngine engine;
    // The engine asks whether yt-dlp runs on a thread of its own, and Python's start-up would
    // share the cores with the analysis; in the game, loads come after the answer.
    has_media_extractor();
    const long idle_kb = status_kb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();

    audio_decoder::DecodeOutcome decoded =
        audio_decoder::decode_file(path, engine.sample_rate, LONGEST_SONG_SECONDS);
    if (!decoded.ok) {
        std::fprintf(stderr, "cannot decode %s: %s\n", path, decoded.error.c_str());
        return 1;
    }
    const double decode_s = seconds_since(start);
    const double n = static_cast<double>(decoded.samples.size());
    engine.set_song_buffer(std::make_shared<const SampleBuffer>(std::move(decoded.samples)));

    const auto analysis_start = std::chrono::steady_clock::now();
    std::size_t patterns = 0;
    for (int band = 0; band < 4; ++band) {
        patterns += engine.generate_obstacle_patterns(band).size();
    }
    const double analysis_s = seconds_since(analysis_start);
    const double total_s = seconds_since(start);
    const double cpu_s = cpu_seconds() - cpu_start;
    const long peak_kb = status_kb("VmHWM:");
    const long loaded_kb = status_kb("VmRSS:");

    engine.set_audio_buffer(engine.get_filtered_audio(0));
    engine.release_retired_buffers();
    const long playing_kb = status_kb("VmRSS:");

    const auto per_sample = [&](long kb) { return static_cast<double>(kb - idle_kb) * 1024 / n; };
    std::printf(
        "%.0f samples (%.1f s of song): decode %.3f s, analysis %.3f s, total %.3f s, cpu %.3f s; "
        "peak %.2f B/sample above idle (%.0f MB), after the load %.2f, in play %.2f; "
        "%zu patterns\n",
        n, n / engine.sample_rate, decode_s, analysis_s, total_s, cpu_s, per_sample(peak_kb),
        static_cast<double>(peak_kb - idle_kb) / 1024, per_sample(loaded_kb),
        per_sample(playing_kb), patterns);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-wav") {
        return write_song(std::atoll(argv[2]), argv[3]);
    }
    if (argc == 2) {
        return load_song(argv[1]);
    }
    if (argc == 3 && std::string(argv[1]) == "--one-thread") {
        fft::use_second_thread(false);
        return load_song(argv[2]);
    }
    std::fprintf(stderr, "usage: %s [--one-thread] SONG.wav | --write-wav FRAMES SONG.wav\n",
                 argv[0]);
    return 2;
}
