// The live stream reader with the real ffmpeg, on local files: the rolling ten seconds, exact
// sample values, stopping, replacing a running stream, and addresses that look like options.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "support/acquire_fixtures.h"

namespace {

using acquire_test::eventually;
using acquire_test::ScopedEnvironment;

constexpr int RATE = 44100;
constexpr std::size_t STREAM_CAPACITY = 441'000;

// Sample i of the fixtures: a sawtooth whose period (a prime) never lines up with a read.
std::int16_t pattern_sample(std::size_t i) {
    return static_cast<std::int16_t>(static_cast<int>(i % 32749) - 16374);
}

float pattern_float(std::size_t i) {
    return pattern_sample(i) / 32768.0f;
}

void write_pattern_wav(const std::string& path, std::size_t count) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = RATE;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = pattern_sample(i);
    }
    EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(count)),
              static_cast<sf_count_t>(count));
    sf_close(file);
}

// Whether a child of this process runs with this exact argument (a zombie has no arguments
// left). Other programs on the machine may well run with the same arguments.
bool child_with_argument_runs(const std::string& argument) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        // A name with spaces misreads the fields and skips that process; "(ffmpeg)" has none.
        if (!(stat >> pid >> name >> state >> parent) || parent != getpid()) {
            continue;
        }
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string field;
        while (std::getline(cmdline, field, '\0')) {
            if (field == argument) {
                return true;
            }
        }
    }
    return false;
}

class LiveStream : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fixtures_.ok());
        ASSERT_TRUE(engine_.has_ffmpeg()) << "ffmpeg must be installed for these tests";
    }
    void TearDown() override { engine_.stop_stream(); }

    // Waits for the reader to publish exactly the samples [first, end) of the pattern.
    bool stream_holds_pattern(std::size_t first, std::size_t end) {
        const bool complete = eventually([&] {
            const SharedSamples buffer = engine_.stream_buffer();
            return buffer->size() == end - first && !buffer->empty() &&
                   buffer->back() == pattern_float(end - 1);
        });
        if (!complete) {
            return false;
        }
        const SharedSamples buffer = engine_.stream_buffer();
        for (std::size_t i = 0; i < buffer->size(); ++i) {
            if ((*buffer)[i] != pattern_float(first + i)) {
                ADD_FAILURE() << "sample " << i << " is " << (*buffer)[i];
                return false;
            }
        }
        return true;
    }

    ScratchDirectory fixtures_;
    AudioEngine engine_;
};

TEST_F(LiveStream, AShortStreamIsKeptWhole) {
    write_pattern_wav(fixtures_.file("three.wav"), 3 * RATE);
    ASSERT_TRUE(engine_.stream_from_url(fixtures_.file("three.wav")));
    EXPECT_TRUE(stream_holds_pattern(0, 132'300));
}

TEST_F(LiveStream, ALongStreamKeepsExactlyTheLastTenSeconds) {
    const std::size_t total = 12 * RATE + 123;
    write_pattern_wav(fixtures_.file("twelve.wav"), total);
    ASSERT_TRUE(engine_.stream_from_url(fixtures_.file("twelve.wav")));
    EXPECT_TRUE(stream_holds_pattern(total - STREAM_CAPACITY, total));
}

TEST_F(LiveStream, ASecondStreamEndsTheFirstAndStartsEmpty) {
    // Opening a FIFO blocks until a writer comes, so the first stream is still running.
    const std::string fifo = fixtures_.file("never-written");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(engine_.stream_from_url(fifo));
    ASSERT_TRUE(eventually([&] { return child_with_argument_runs("file:" + fifo); }));

    write_pattern_wav(fixtures_.file("three.wav"), 3 * RATE);
    ASSERT_TRUE(engine_.stream_from_url(fixtures_.file("three.wav")));
    EXPECT_FALSE(child_with_argument_runs("file:" + fifo));
    EXPECT_TRUE(stream_holds_pattern(0, 132'300));
}

TEST_F(LiveStream, StopEndsARunningChild) {
    const std::string fifo = fixtures_.file("never-written");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(engine_.stream_from_url(fifo));
    ASSERT_TRUE(eventually([&] { return child_with_argument_runs("file:" + fifo); }));

    engine_.is_playing = true;
    engine_.stop_stream();
    EXPECT_FALSE(child_with_argument_runs("file:" + fifo));
    EXPECT_TRUE(engine_.stop_flag.load());
    EXPECT_FALSE(engine_.is_playing.load());
}

TEST_F(LiveStream, StopKeepsTheBufferAndASecondStopIsHarmless) {
    write_pattern_wav(fixtures_.file("three.wav"), 3 * RATE);
    ASSERT_TRUE(engine_.stream_from_url(fixtures_.file("three.wav")));
    ASSERT_TRUE(stream_holds_pattern(0, 132'300));
    engine_.stop_stream();
    engine_.stop_stream();
    EXPECT_EQ(engine_.stream_buffer()->size(), 132'300u);
    EXPECT_TRUE(engine_.stop_flag.load());
}

TEST_F(LiveStream, StopWithoutAStreamOnlySetsTheFlags) {
    engine_.is_playing = true;
    engine_.stop_stream();
    EXPECT_TRUE(engine_.stop_flag.load());
    EXPECT_FALSE(engine_.is_playing.load());
    EXPECT_TRUE(engine_.stream_buffer()->empty());
}

TEST_F(LiveStream, AnAddressThatLooksLikeAnOptionIsOnlyAnInput) {
    // Read as an option, "-version" would put ffmpeg's version text into the stream.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(engine_.stream_from_url("-version"));
    EXPECT_TRUE(eventually([] { return !child_with_argument_runs("-version"); }));
    engine_.stop_stream();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(engine_.stream_buffer()->empty());
}

TEST_F(LiveStream, OnlyWebAddressesAndLocalFilesAreStreamed) {
    // Each would make ffmpeg open something other than a web address or a file: a stream of its
    // own protocol, bytes from the address itself, files glued together.
    const char* refused[] = {"rtsp://127.0.0.1:1/song",
                             "data:audio/wav;base64,UklGRg==", "concat:/etc/passwd|/etc/hostname",
                             "ftp://127.0.0.1:1/song.wav"};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(engine_.stream_from_url(address));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Stream error: only web addresses (http, https) and local files can be "
                  "streamed\n");
        EXPECT_FALSE(child_with_argument_runs(address));
        EXPECT_TRUE(engine_.stream_buffer()->empty());
    }
    // A local name with a colon is a file, not a scheme.
    write_pattern_wav(fixtures_.file("a:b.wav"), 3 * RATE);
    ASSERT_TRUE(engine_.stream_from_url(fixtures_.file("a:b.wav")));
    EXPECT_TRUE(stream_holds_pattern(0, 132'300));
}

TEST_F(LiveStream, DestroyingTheEngineEndsARunningStream) {
    const std::string fifo = fixtures_.file("never-written");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        AudioEngine engine;
        ASSERT_TRUE(engine.stream_from_url(fifo));
        ASSERT_TRUE(eventually([&] { return child_with_argument_runs("file:" + fifo); }));
    }
    EXPECT_FALSE(child_with_argument_runs("file:" + fifo));
}

TEST_F(LiveStream, WithoutFfmpegNothingStarts) {
    const ScopedEnvironment path("PATH", fixtures_.file("no-programs-here"));
    EXPECT_FALSE(engine_.has_ffmpeg());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine_.stream_from_url(fixtures_.file("three.wav")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ffmpeg required for streaming\n");
    EXPECT_TRUE(engine_.stream_buffer()->empty());
}

}  // namespace
