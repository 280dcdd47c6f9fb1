// The audio decoder on WAV files written here: sample values of every width, the mix-down to one
// channel, resampling to 44,100 Hz, the longest song it accepts, and files it must refuse.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/audio_decoder.h"
#include "support/audio_test_signals.h"
#include "support/scratch_directory.h"

namespace {

using audio_decoder::DecodeOutcome;
using audio_decoder::to_unit_float;
using audio_test::tone_power;

// Far longer than any file written here.
constexpr double ANY_LENGTH = 3600;

// Fixes the rate and a generous limit so the tests below can pass just a path; the limit test
// calls the three-argument function itself.
DecodeOutcome decode_file(const std::string& path) {
    return audio_decoder::decode_file(path, 44100, ANY_LENGTH);
}

// Writes interleaved frames with the given channel count, rate and sample format.
template <typename Sample>
void write_wav(const std::string& path, int channels, int rate, int subtype,
               const std::vector<Sample>& interleaved) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from this helper only, so the calling test still runs on after a failed
    // open. With a null handle, sf_strerror reports why the last open failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // A frame is one sample per channel: ten values in two channels make five frames. Values left
    // over from an incomplete frame are not written.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    // Sample picks the type handed to libsndfile, which converts it to the subtype of the file.
    // The two need not match: the resampling test writes floats into a 16-bit file.
    if constexpr (std::is_same_v<Sample, std::int16_t>) {
        EXPECT_EQ(sf_writef_short(file, interleaved.data(), frames), frames);
    } else if constexpr (std::is_same_v<Sample, std::int32_t>) {
        EXPECT_EQ(sf_writef_int(file, interleaved.data(), frames), frames);
    } else {
        EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    }
    // Closing completes the header and flushes the data, so it must happen before the decoder
    // opens the path.
    sf_close(file);
}

// A tone of amplitude 0.5 starting at phase zero; 1000 Hz at 48000 repeats after 48 samples.
std::vector<float> sine(double frequency, int rate, int count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * i / rate));
    }
    return samples;
}

TEST(AudioDecoder, SixteenBitSamplesAreDividedBy32768) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("values.wav");
    write_wav<std::int16_t>(path, 1, 44100, SF_FORMAT_PCM_16, {-32768, 16384, 32767, 0, -1});
    const DecodeOutcome decoded = decode_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // A 16-bit integer over a power of two fits a float exactly, so plain equality works: 32767 /
    // 32768 is 0.999969482421875.
    EXPECT_EQ(decoded.samples,
              (std::vector<float>{-1.0f, 0.5f, 0.999969482421875f, 0.0f, -1.0f / 32768}));
}

TEST(AudioDecoder, WiderFilesAreDividedByTheirThirtyTwoBitScale) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("wide.wav");
    // The low eight bits of these values are zero, so nothing is lost when 24 bits are kept. The
    // first then gives 2^30 / 2^31 = 0.5.
    write_wav<std::int32_t>(path, 1, 44100, SF_FORMAT_PCM_24, {1 << 30, -(1 << 30), 0});
    const DecodeOutcome decoded = decode_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.samples, (std::vector<float>{0.5f, -0.5f, 0.0f}));
}

TEST(AudioDecoder, FloatFilesScaleToTheIntegerRange) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("float.wav");
    write_wav<float>(path, 1, 44100, SF_FORMAT_FLOAT, {0.5f, -0.25f});
    const DecodeOutcome decoded = decode_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const std::vector<float>& floats = decoded.samples;
    ASSERT_EQ(floats.size(), 2u);
    // The tolerance allows tiny rounding, but an error of one 16-bit step, about 3e-5, would fail.
    EXPECT_NEAR(floats[0], 0.5f, 1e-6);
    EXPECT_NEAR(floats[1], -0.25f, 1e-6);
}

// Means in integers, truncated toward zero, whatever the channel count and width.
TEST(AudioDecoder, ChannelsAreAveraged) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("channels.wav");
    constexpr float STEP_16 = 1.0f / 32768;
    {
        SCOPED_TRACE("two channels of 16 bits");
        // The frame (-3, 0) averages to -1.5 and must give -1, where rounding down would give -2.
        // Two samples of 32767 sum to 65534, which 16 bits cannot hold.
        write_wav<std::int16_t>(path, 2, 44100, SF_FORMAT_PCM_16,
                                {1000, 3000, -3, 0, 32767, 32767, -32768, -32768, 100, -100});
        const DecodeOutcome decoded = decode_file(path);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.samples,
                  (std::vector<float>{2000 * STEP_16, -1 * STEP_16, 32767 * STEP_16, -1.0f, 0.0f}));
    }
    {
        SCOPED_TRACE("three channels of 16 bits");
        // Sums of 98301, -5 and 29 over three give 32767, -1 and 9, the last two cut from -1.67
        // and 9.67.
        write_wav<std::int16_t>(path, 3, 44100, SF_FORMAT_PCM_16,
                                {32767, 32767, 32767, -5, 0, 0, 10, 20, -1});
        const DecodeOutcome decoded = decode_file(path);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.samples,
                  (std::vector<float>{32767 * STEP_16, -1 * STEP_16, 9 * STEP_16}));
    }
    {
        SCOPED_TRACE("two channels of 24 bits at full scale: a sum past 32 bits");
        constexpr std::int32_t TOP = 0x7fffff00;  // 24-bit full scale, as libsndfile widens it
        // The second frame holds -TOP and the 32-bit minimum. Their mean, -TOP - 128, falls
        // between two 24-bit values, so it shows that averaging happens at the full 32-bit width.
        write_wav<std::int32_t>(path, 2, 44100, SF_FORMAT_PCM_24, {TOP, TOP, -TOP, -TOP - 256});
        const DecodeOutcome decoded = decode_file(path);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.samples,
                  (std::vector<float>{to_unit_float(TOP, 4), to_unit_float(-TOP - 128, 4)}));
    }
}

TEST(AudioDecoder, ResamplesTo44100KeepingLengthAndPitch) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("48k.wav");
    std::vector<float> stereo;
    // Both channels carry the same sample, so the mix-down leaves the tone unchanged and only
    // resampling can alter it.
    for (float sample : sine(1000, 48000, 96000)) {
        stereo.insert(stereo.end(), {sample, sample});
    }
    write_wav<float>(path, 2, 48000, SF_FORMAT_PCM_16, stereo);
    const DecodeOutcome decoded = decode_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.samples.size(), 88200u);
    const std::vector<float>& floats = decoded.samples;
    // Away from the edges the 1 kHz tone is intact: a^2 / 4 with a = 0.5.
    const std::vector<float> middle(floats.begin() + 4410, floats.end() - 4410);
    EXPECT_NEAR(tone_power(middle, 1000, 44100), 0.0625, 0.002);
    EXPECT_LT(tone_power(middle, 1100, 44100), 1e-4);
}

TEST(AudioDecoder, ThreeMinutesAt48kBecome7938000Samples) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("long.wav");
    // 8,640,000 frames times 44100 / 48000 is 7,938,000. Silence will do, as only the count is
    // checked.
    write_wav<std::int16_t>(path, 1, 48000, SF_FORMAT_PCM_16,
                            std::vector<std::int16_t>(180 * 48000, 0));
    const DecodeOutcome decoded = decode_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.samples.size(), 7'938'000u);
}

// The limit counts samples at 44,100 Hz, after resampling; a longer song is refused as too long
// (not as a broken file) without its samples.
TEST(AudioDecoder, SongsLongerThanTheLimitAreRefusedAsTooLong) {
    ScratchDirectory scratch;
    struct Case {
        int rate;
        double limit_seconds;
        bool accepted;
    };
    // Each file lasts two seconds, or 88200 samples once resampled, and a limit of exactly that
    // length is accepted. At 48000 Hz the raw 96000 frames would exceed the limit of 88200; at
    // 8000 Hz the raw 16000 would slip under the limit of 22050.
    const Case cases[] = {{44100, 2.0, true},
                          {44100, 1.99, false},
                          {48000, 2.0, true},
                          {48000, 1.9, false},
                          {8000, 0.5, false}};
    for (const Case c : cases) {
        const std::string path = scratch.file("two_seconds.wav");
        // Two channels times two seconds times the rate; the same path is overwritten for each
        // case.
        write_wav<std::int16_t>(path, 2, c.rate, SF_FORMAT_PCM_16,
                                std::vector<std::int16_t>(2 * 2 * c.rate, 100));
        const DecodeOutcome decoded = audio_decoder::decode_file(path, 44100, c.limit_seconds);
        EXPECT_EQ(decoded.ok, c.accepted) << c.rate << " Hz, limit " << c.limit_seconds;
        EXPECT_EQ(decoded.too_long, !c.accepted) << c.rate << " Hz, limit " << c.limit_seconds;
        if (c.accepted) {
            EXPECT_EQ(decoded.samples.size(), 88200u);
        } else {
            EXPECT_TRUE(decoded.samples.empty());
            EXPECT_FALSE(decoded.error.empty());
        }
    }
}

TEST(AudioDecoder, RefusesWhatItCannotDecode) {
    ScratchDirectory scratch;
    const std::string garbage = scratch.file("garbage.wav");
    std::ofstream(garbage) << "RIFF, but not really a wave file";
    const std::string truncated = scratch.file("truncated.wav");
    // The explicit length of 16 is needed because the text contains zero bytes, where a plain C
    // string would end. The header stops right after the name of the format chunk.
    std::ofstream(truncated) << std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    const std::string empty = scratch.file("empty.wav");
    // A well-formed file with no frames counts as an error, not as a song of zero samples.
    write_wav<std::int16_t>(empty, 1, 44100, SF_FORMAT_PCM_16, {});
    // Far below any audio rate: every sample would become 45 or more.
    const std::string too_slow = scratch.file("too_slow.wav");
    write_wav<std::int16_t>(too_slow, 1, 999, SF_FORMAT_PCM_16, std::vector<std::int16_t>(64, 0));
    for (const std::string& path :
         {scratch.file("missing.wav"), garbage, truncated, empty, too_slow}) {
        const DecodeOutcome decoded = decode_file(path);
        EXPECT_FALSE(decoded.ok) << path;
        // These files are broken, not long, so the two kinds of refusal must stay distinguishable.
        EXPECT_FALSE(decoded.too_long) << path;
        EXPECT_FALSE(decoded.error.empty()) << path;
        EXPECT_TRUE(decoded.samples.empty()) << path;
    }
}

TEST(ToUnitFloat, DividesByTheWidthsFullScale) {
    struct Case {
        std::int32_t sample;
        int width;
        float expected;
    };
    // The width is in bytes and the divisor is 2^(8 * width - 1), so 128 for one byte. INT32_MAX
    // would round to 1.0 as a float; the expected result is the largest float below it, which
    // keeps the range under 1.
    const Case cases[] = {
        {-128, 1, -1.0f},      {64, 1, 0.5f},        {-32768, 2, -1.0f},
        {16384, 2, 0.5f},      {-8388608, 3, -1.0f}, {4194304, 3, 0.5f},
        {INT32_MIN, 4, -1.0f}, {1 << 30, 4, 0.5f},   {INT32_MAX, 4, std::nextafter(1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_unit_float(c.sample, c.width), c.expected)
            << c.sample << " at width " << c.width;
    }
}

}  // namespace
