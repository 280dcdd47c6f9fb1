// WAV decoding through libsndfile and resampling through libsoxr, block by block.
#include "platform/audio_decoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace audio_decoder {
namespace {

// Interleaved samples read per block, whatever the channel count.
constexpr sf_count_t BLOCK_SAMPLES = 1 << 18;
// Below this, a file is no song: resampling 1 Hz to 44,100 Hz would turn every byte of a
// corrupt header's file into 44,100 samples.
constexpr int MIN_SAMPLE_RATE = 1000;
// Samples reserved up front at most: 20 minutes at 48 kHz.
constexpr sf_count_t MAX_RESERVE = 20 * 60 * 48'000;
// 32-bit samples near full scale would round up to 1.0 as floats.
constexpr float LARGEST_BELOW_ONE = 1.0f - 1.0f / (1 << 24);

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

std::int32_t float_to_int32(float sample) {
    if (std::isnan(sample)) {
        return 0;
    }
    const double scaled = std::clamp(static_cast<double>(sample), -1.0, 1.0) * 2147483648.0;
    return static_cast<std::int32_t>(std::min(scaled, 2147483647.0));
}

// Reads interleaved frames as integers. Floating-point files are read as floats and scaled here:
// libsndfile's own integer reading of them truncates to 0 and ±1, or, told to scale, normalises
// to the file's peak.
class FrameReader {
  public:
    FrameReader(SNDFILE* file, const SF_INFO& info)
        : file_(file),
          channels_(info.channels),
          floating_((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ||
                    (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {}

    sf_count_t read(std::int16_t* target, sf_count_t frames) {
        return sf_readf_short(file_, target, frames);
    }
    sf_count_t read(std::int32_t* target, sf_count_t frames) {
        if (!floating_) {
            return sf_readf_int(file_, target, frames);
        }
        floats_.resize(static_cast<std::size_t>(frames * channels_));
        const sf_count_t got = sf_readf_float(file_, floats_.data(), frames);
        std::transform(floats_.begin(), floats_.begin() + std::max<sf_count_t>(got, 0) * channels_,
                       target, float_to_int32);
        return got;
    }

  private:
    SNDFILE* file_;
    int channels_;
    bool floating_;
    std::vector<float> floats_;
};

template <typename Sample>
constexpr soxr_datatype_t soxr_type() {
    return std::is_same_v<Sample, std::int16_t> ? SOXR_INT16_I : SOXR_INT32_I;
}

// Reads every frame and averages its channels (the sum is exact in 64 bits; the mean truncates
// toward zero).
template <typename Sample>
std::vector<Sample> read_mono(SNDFILE* file, const SF_INFO& info) {
    const int channels = info.channels;
    // A short file gets a block no longer than the file, though at least a few thousand frames
    // in case its header undercounts.
    const sf_count_t block_frames = std::max<sf_count_t>(
        1, std::min(std::max<sf_count_t>(info.frames, 4096), BLOCK_SAMPLES / channels));
    std::vector<Sample> interleaved(static_cast<std::size_t>(block_frames * channels));
    std::vector<Sample> mono;
    FrameReader reader(file, info);
    // The header's frame count only sizes the first allocation; a lying header cannot make it
    // huge.
    mono.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(info.frames, 0, MAX_RESERVE)));
    while (true) {
        const sf_count_t frames = reader.read(interleaved.data(), block_frames);
        if (frames <= 0) {
            break;
        }
        for (sf_count_t frame = 0; frame < frames; ++frame) {
            std::int64_t sum = 0;
            for (int channel = 0; channel < channels; ++channel) {
                sum += interleaved[static_cast<std::size_t>(frame * channels + channel)];
            }
            mono.push_back(static_cast<Sample>(sum / channels));
        }
    }
    return mono;
}

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

// Streams the song through the resampler a block at a time: given the whole song at once, the
// resampler grows an internal buffer of its own to the whole output, a second copy of the song.
template <typename Sample>
bool resample(std::vector<Sample>& samples, int from_rate, int to_rate, std::string& error) {
    if (from_rate == to_rate || samples.empty()) {
        return true;
    }
    const soxr_io_spec_t io_spec = [] {
        soxr_io_spec_t formats = soxr_io_spec(soxr_type<Sample>(), soxr_type<Sample>());
        formats.flags |= SOXR_NO_DITHER;  // the same file always decodes to the same samples
        return formats;
    }();
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t failure = nullptr;
    const SoxrHandle resampler(
        soxr_create(from_rate, to_rate, 1, &failure, &io_spec, &quality, nullptr));
    const double ratio = static_cast<double>(to_rate) / from_rate;
    std::vector<Sample> resampled;
    resampled.reserve(
        static_cast<std::size_t>(std::ceil(static_cast<double>(samples.size()) * ratio)) + 16);
    // Input blocks sized so each call's output about fills the output block.
    const auto input_block = static_cast<std::size_t>(std::max(1.0, BLOCK_SAMPLES / ratio));
    std::vector<Sample> block(
        std::min(resampled.capacity(), static_cast<std::size_t>(BLOCK_SAMPLES)));
    std::size_t consumed = 0;
    std::size_t produced = 1;
    // After the last input, a null input drains what the resampler still holds.
    while (failure == nullptr && (consumed < samples.size() || produced > 0)) {
        const bool input_left = consumed < samples.size();
        const std::size_t offered = std::min(samples.size() - consumed, input_block);
        std::size_t used = 0;
        failure = soxr_process(resampler.get(), input_left ? samples.data() + consumed : nullptr,
                               offered, &used, block.data(), block.size(), &produced);
        consumed += used;
        resampled.insert(resampled.end(), block.begin(),
                         block.begin() + static_cast<std::ptrdiff_t>(produced));
    }
    if (failure != nullptr) {
        error = std::string("resampling failed: ") + failure;
        return false;
    }
    samples = std::move(resampled);
    return true;
}

template <typename Sample>
DecodeOutcome decode_as(SNDFILE* file, const SF_INFO& info, int target_rate) {
    DecodeOutcome outcome;
    std::vector<Sample> mono = read_mono<Sample>(file, info);
    if (mono.empty()) {
        outcome.error = "the audio file holds no samples";
        return outcome;
    }
    if (!resample(mono, info.samplerate, target_rate, outcome.error)) {
        return outcome;
    }
    outcome.audio.samples.assign(mono.begin(), mono.end());
    outcome.audio.sample_width = static_cast<int>(sizeof(Sample));
    outcome.ok = true;
    return outcome;
}

bool at_most_16_bits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            return true;
        default:
            return false;
    }
}

}  // namespace

DecodeOutcome decode_file(const std::string& path, int target_rate) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        return {false, {}, "cannot read " + path + ": " + sf_strerror(nullptr)};
    }
    if (info.channels < 1 || info.samplerate < MIN_SAMPLE_RATE || target_rate < 1) {
        return {false, {}, "unusable audio format in " + path};
    }
    if (at_most_16_bits(info.format)) {
        return decode_as<std::int16_t>(file.get(), info, target_rate);
    }
    return decode_as<std::int32_t>(file.get(), info, target_rate);
}

std::vector<float> to_unit_floats(const std::vector<std::int32_t>& samples, int sample_width) {
    const double scale = std::ldexp(1.0, -(8 * sample_width - 1));
    std::vector<float> floats(samples.size());
    std::transform(samples.begin(), samples.end(), floats.begin(), [scale](std::int32_t sample) {
        return std::min(static_cast<float>(sample * scale), LARGEST_BELOW_ONE);
    });
    return floats;
}

}  // namespace audio_decoder
