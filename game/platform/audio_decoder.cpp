// WAV decoding through libsndfile and resampling through libsoxr, block by block.
#include "platform/audio_decoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/large_memory.h"

namespace audio_decoder {
namespace {

// Interleaved samples read per block, whatever the channel count.
constexpr sf_count_t BLOCK_SAMPLES = 1 << 18;
// Below this, a file is no song: resampling 1 Hz to 44,100 Hz would turn every byte of a
// corrupt header's file into 44,100 samples.
constexpr int MIN_SAMPLE_RATE = 1000;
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

// The song as floats, taken a block of integer samples at a time into memory reserved up front,
// up to the longest song accepted.
template <typename Sample>
class FloatSong {
  public:
    FloatSong(std::size_t expected, std::size_t limit)
        : samples_(large_memory::reserved_samples(std::min(expected, limit))), limit_(limit) {}

    // False, taking nothing, when the block would make the song longer than the limit.
    bool append(const Sample* block, std::size_t count) {
        const std::size_t start = samples_.size();
        if (start + count > limit_) {
            return false;
        }
        // Sized first, so the conversion is one loop the compiler can vectorise.
        samples_.resize(start + count);
        std::transform(
            block, block + count, samples_.begin() + static_cast<std::ptrdiff_t>(start),
            [](Sample sample) { return to_unit_float(sample, static_cast<int>(sizeof(Sample))); });
        return true;
    }
    std::vector<float> take() { return std::move(samples_); }

  private:
    std::vector<float> samples_;
    std::size_t limit_;
};

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

// The resampler fed a block at a time, its output going straight to the song: given the whole
// song at once, it would grow an internal buffer of its own to a second copy of it.
template <typename Sample>
class BlockResampler {
  public:
    BlockResampler(int from_rate, int to_rate, std::size_t block_frames)
        : ratio_(static_cast<double>(to_rate) / from_rate),
          output_(static_cast<std::size_t>(std::ceil(static_cast<double>(block_frames) * ratio_)) +
                  64) {
        soxr_io_spec_t io_spec = soxr_io_spec(soxr_type<Sample>(), soxr_type<Sample>());
        io_spec.flags |= SOXR_NO_DITHER;  // the same file always decodes to the same samples
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_.reset(
            soxr_create(from_rate, to_rate, 1, &failure_, &io_spec, &quality, nullptr));
    }

    // Resamples `count` samples (none: drains what the resampler still holds) into `song`; false
    // when the song grew too long or the resampler failed (see error()).
    bool feed(const Sample* input, std::size_t count, FloatSong<Sample>& song) {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        do {
            std::size_t used = 0;
            failure_ =
                soxr_process(resampler_.get(), count > 0 ? input + consumed : nullptr,
                             count - consumed, &used, output_.data(), output_.size(), &produced);
            consumed += used;
            if (failure_ != nullptr || !song.append(output_.data(), produced)) {
                return false;
            }
        } while (consumed < count || produced == output_.size() || (count == 0 && produced > 0));
        return true;
    }
    // Why feed failed, when the resampler failed; empty when the song grew too long.
    std::string error() const {
        return failure_ ? std::string("resampling failed: ") + failure_ : std::string();
    }

  private:
    double ratio_;
    std::vector<Sample> output_;
    soxr_error_t failure_ = nullptr;
    SoxrHandle resampler_;
};

// Each frame's mean over its channels. The sum is exact: 32 bits hold libsndfile's at most 1,024
// channels of 16 bits, 64 bits any count of 32. The mean truncates toward zero. A channel count
// known when compiling makes the division a shift.
template <typename Sample, typename Channels>
void mix_down(const Sample* interleaved, sf_count_t frames, Channels channels, Sample* mono) {
    using Sum = std::conditional_t<sizeof(Sample) <= 2, std::int32_t, std::int64_t>;
    const int count = channels;
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        Sum sum = 0;
        for (int channel = 0; channel < count; ++channel) {
            sum += interleaved[static_cast<std::size_t>(frame * count + channel)];
        }
        mono[static_cast<std::size_t>(frame)] = static_cast<Sample>(sum / count);
    }
}

// Reads every frame, averages its channels (mix_down) and resamples, one block at a time, stopping
// once the song passes `limit` samples.
template <typename Sample>
DecodeOutcome decode_as(SNDFILE* file, const SF_INFO& info, int target_rate, std::size_t limit) {
    const int channels = info.channels;
    // A short file gets a block no longer than the file, though at least a few thousand frames
    // in case its header undercounts.
    const sf_count_t block_frames = std::max<sf_count_t>(
        1, std::min(std::max<sf_count_t>(info.frames, 4096), BLOCK_SAMPLES / channels));
    std::vector<Sample> interleaved(static_cast<std::size_t>(block_frames * channels));
    std::vector<Sample> mono(static_cast<std::size_t>(block_frames));
    FrameReader reader(file, info);
    // The header's frame count only sizes the reservation; the limit bounds it.
    const double ratio = static_cast<double>(target_rate) / info.samplerate;
    const auto expected = static_cast<std::size_t>(
        std::ceil(static_cast<double>(std::max<sf_count_t>(info.frames, 0)) * ratio) + 64);
    FloatSong<Sample> song(expected, limit);
    std::unique_ptr<BlockResampler<Sample>> resampler;
    if (info.samplerate != target_rate) {
        resampler = std::make_unique<BlockResampler<Sample>>(
            info.samplerate, target_rate, static_cast<std::size_t>(block_frames));
    }
    const auto take = [&](const Sample* block, std::size_t count) {
        return resampler ? resampler->feed(block, count, song) : song.append(block, count);
    };
    bool going = true;
    bool read_any = false;  // any frame at all: an empty file is no song
    while (going) {
        const sf_count_t frames = reader.read(interleaved.data(), block_frames);
        if (frames <= 0) {
            break;
        }
        read_any = true;
        // One channel is its own mean.
        const Sample* means = channels == 1 ? interleaved.data() : mono.data();
        if (channels == 2) {
            mix_down(interleaved.data(), frames, std::integral_constant<int, 2>{}, mono.data());
        } else if (channels > 2) {
            mix_down(interleaved.data(), frames, channels, mono.data());
        }
        going = take(means, static_cast<std::size_t>(frames));
    }
    if (going && read_any && resampler) {
        going = resampler->feed(nullptr, 0, song);
    }
    DecodeOutcome outcome;
    if (!read_any) {
        outcome.error = "the audio file holds no samples";
    } else if (!going && resampler && !resampler->error().empty()) {
        outcome.error = resampler->error();
    } else if (!going) {
        outcome.too_long = true;
        outcome.error = "the song is longer than " + std::to_string(limit / target_rate) + " s";
    } else {
        outcome.samples = song.take();
        outcome.ok = !outcome.samples.empty();
        if (!outcome.ok) {
            outcome.error = "the audio file holds no samples";
        }
    }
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

DecodeOutcome decode_file(const std::string& path, int target_rate, double max_seconds) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    DecodeOutcome refused;
    if (!file) {
        refused.error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return refused;
    }
    if (info.channels < 1 || info.samplerate < MIN_SAMPLE_RATE || target_rate < 1) {
        refused.error = "unusable audio format in " + path;
        return refused;
    }
    const auto limit = static_cast<std::size_t>(std::max(0.0, max_seconds) * target_rate);
    if (at_most_16_bits(info.format)) {
        return decode_as<std::int16_t>(file.get(), info, target_rate, limit);
    }
    return decode_as<std::int32_t>(file.get(), info, target_rate, limit);
}

float to_unit_float(std::int32_t sample, int sample_width) {
    const double scale = std::ldexp(1.0, -(8 * sample_width - 1));
    return std::min(static_cast<float>(sample * scale), LARGEST_BELOW_ONE);
}

}  // namespace audio_decoder
