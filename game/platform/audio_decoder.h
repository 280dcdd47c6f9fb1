// The audio decoder: reads a WAV file (libsndfile), mixes it down to one channel and resamples
// it (libsoxr) in signed integers of the file's width, and hands out each sample as a float,
// streaming block by block so no whole-song buffer of integers is ever made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio_decoder {

struct DecodeOutcome {
    bool ok = false;
    // Not ok because the song is longer than the caller accepts; decoding stopped there.
    bool too_long = false;
    // One channel at the requested rate. The mix-down and the resampling work on integers of 2
    // bytes (files of 16 bits or fewer) or 4 bytes (wider ones); each becomes to_unit_float.
    std::vector<float> samples;
    std::string error;  // the failure's text when not ok
};

// Reads the file at `path`, averages its channels, resamples to `target_rate` Hz and converts to
// floats, decoding nothing past `max_seconds` of song (blocking, any thread).
DecodeOutcome decode_file(const std::string& path, int target_rate, double max_seconds);

// A sample s of width w bytes as a float: s / 2^(8w - 1), in [-1, 1).
float to_unit_float(std::int32_t sample, int sample_width);

}  // namespace audio_decoder
