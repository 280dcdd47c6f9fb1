// The audio decoder: reads a WAV file (libsndfile), mixes it down to one channel and resamples
// it (libsoxr), handing out signed integer samples together with their width in bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio_decoder {

struct DecodedAudio {
    // One channel at the requested rate; each value fits a signed integer of `sample_width`
    // bytes.
    std::vector<std::int32_t> samples;
    int sample_width = 2;  // bytes: 2 for files of 16 bits or fewer, else 4
};

struct DecodeOutcome {
    bool ok = false;
    DecodedAudio audio;
    std::string error;  // the failure's text when not ok
};

// Reads the file at `path`, averages its channels and resamples to `target_rate` Hz (blocking,
// any thread).
DecodeOutcome decode_file(const std::string& path, int target_rate);

// A sample s of width w bytes as a float: s / 2^(8w - 1), in [-1, 1).
std::vector<float> to_unit_floats(const std::vector<std::int32_t>& samples, int sample_width);

}  // namespace audio_decoder
