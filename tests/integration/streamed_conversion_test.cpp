// A download converted while it downloads, with the real ffmpeg and yt-dlp: for every container it
// streams, the WAV is byte for byte the finished file's conversion, however the bytes arrive and
// whatever is damaged in them; formats it does not stream (MP3), and downloads that start over,
// fall back to the file. A cancel mid-stream leaves no ffmpeg running, and a whole load through
// yt-dlp from a slow server gives the samples and patterns of loading the same file.
#include "audio/streamed_conversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/loaded_song.h"
#include "support/fault_fixtures.h"
#include "support/file_text.h"

namespace {

using namespace std::chrono_literals;
using fault_test::FaultServer;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

audio_converter::Settings settings_with(const std::atomic<bool>* stop) {
    audio_converter::Settings settings;
    settings.max_seconds = 3601;
    settings.stop = stop;
    return settings;
}

// Writes `content` the way yt-dlp does into `directory`: into download.<ext>.part in pieces, then
// renamed to download.<ext>. Returns the finished file.
std::string write_like_a_download(const std::string& directory, const std::string& ext,
                                  const std::string& content) {
    const std::string partial = directory + "/download." + ext + ".part";
    std::ofstream out(partial, std::ios::binary);
    for (std::size_t at = 0; at < content.size(); at += 4096) {
        out.write(content.data() + at,
                  static_cast<std::streamsize>(std::min<std::size_t>(4096, content.size() - at)))
            .flush();
        std::this_thread::sleep_for(1ms);
    }
    out.close();
    const std::string finished = directory + "/download." + ext;
    std::filesystem::rename(partial, finished);
    return finished;
}

struct FormatCase {
    const char* name;
    std::vector<std::string> encode;  // ffmpeg's options for the fixture; empty: the WAV itself
    const char* ext;
    bool streams;
    // Damage done to the encoded bytes: a run of garbage from the middle, or all but the start.
    enum class Damage { none, middle, cut } damage = Damage::none;
};

TEST(StreamedConversion, EqualsTheFinishedFilesConversionOrStepsAside) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string tone = scratch.file("tone.wav");
    ASSERT_TRUE(acquire_test::make_tone_wav(tone, 48000, 2, 4, {100, 3000}));
    using Damage = FormatCase::Damage;
    const FormatCase cases[] = {
        {"ogg vorbis", {"-c:a", "libvorbis"}, "ogg", true},
        {"webm opus", {"-c:a", "libopus"}, "webm", true},
        {"flac", {"-c:a", "flac"}, "flac", true},
        {"wav", {}, "wav", true},
        {"m4a, index at the end", {"-c:a", "aac"}, "m4a", false},
        {"m4a, index first", {"-c:a", "aac", "-movflags", "+faststart"}, "m4a", true},
        {"m4a, fragmented", {"-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}, "m4a", true},
        {"mp3", {"-c:a", "libmp3lame"}, "mp3", false},
        {"ogg with a damaged middle", {"-c:a", "libvorbis"}, "ogg", true, Damage::middle},
        {"webm cut short", {"-c:a", "libopus"}, "webm", true, Damage::cut},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string fixture = tone;
        if (!c.encode.empty()) {
            fixture = scratch.file(std::string("tone.") + c.ext);
            std::vector<std::string> argv{"ffmpeg", "-loglevel", "error", "-y", "-i", tone};
            argv.insert(argv.end(), c.encode.begin(), c.encode.end());
            argv.push_back(fixture);
            ASSERT_TRUE(acquire_test::make_fixture(argv));
        }
        std::string content = bytes_of(fixture);
        if (c.damage == Damage::middle) {
            for (std::size_t i = content.size() / 2; i < content.size() / 2 + 3000; ++i) {
                content[i] = static_cast<char>(i * 7919 % 256);
            }
        } else if (c.damage == Damage::cut) {
            content.resize(content.size() / 3);
        }
        ScratchDirectory download;
        const std::string wav = scratch.file("streamed.wav");
        std::filesystem::remove(wav);
        StreamedConversion streamed(download.path().string(), wav, settings_with(nullptr));
        const std::string finished =
            write_like_a_download(download.path().string(), c.ext, content);
        const bool used = streamed.finish(finished);
        EXPECT_EQ(used, c.streams);
        if (!used) {
            continue;
        }
        const std::string from_file = scratch.file("from_file.wav");
        const auto failure =
            audio_converter::convert_to_wav(finished, from_file, settings_with(nullptr));
        ASSERT_FALSE(failure) << failure->text;
        EXPECT_TRUE(bytes_of(wav) == bytes_of(from_file)) << "the WAVs differ";
    }
}

// A writer that starts its file over after the conversion has read part of it (a download
// resumed from zero), or finishes under a different file: the streamed WAV is not used.
TEST(StreamedConversion, ADownloadThatIsNotTheFileReadIsNotUsed) {
    ScratchDirectory scratch;
    const std::string tone = scratch.file("tone.wav");
    ASSERT_TRUE(acquire_test::make_tone_wav(tone, 44100, 1, 3, {440}));
    const std::string content = bytes_of(tone);
    for (const bool starts_over : {true, false}) {
        ScratchDirectory download;
        StreamedConversion streamed(download.path().string(), scratch.file("streamed.wav"),
                                    settings_with(nullptr));
        const std::string partial = download.file("download.wav.part");
        std::ofstream(partial, std::ios::binary).write(content.data(), 100'000).flush();
        std::this_thread::sleep_for(200ms);
        std::string finished = download.file("download.wav");
        if (starts_over) {
            std::ofstream(partial, std::ios::binary | std::ios::trunc).write(content.data(), 1000);
            std::this_thread::sleep_for(200ms);
            std::ofstream(partial, std::ios::binary | std::ios::app)
                .write(content.data() + 1000, static_cast<std::streamsize>(content.size() - 1000));
            std::filesystem::rename(partial, finished);
        } else {
            std::ofstream(partial, std::ios::binary | std::ios::app)
                .write(content.data() + 100'000,
                       static_cast<std::streamsize>(content.size() - 100'000));
            finished = download.file("other.wav");
            std::filesystem::copy_file(partial, finished);
        }
        EXPECT_FALSE(streamed.finish(finished)) << (starts_over ? "started over" : "another file");
    }
}

// The load is cancelled while the download is half written: the conversion ends within a second
// and leaves no ffmpeg running.
TEST(StreamedConversion, ACancelMidStreamEndsItWithinASecond) {
    ScratchDirectory scratch;
    const std::string tone = scratch.file("tone.wav");
    ASSERT_TRUE(acquire_test::make_tone_wav(tone, 44100, 1, 3, {440}));
    const std::string content = bytes_of(tone);
    ScratchDirectory download;
    std::atomic<bool> cancel{false};
    StreamedConversion streamed(download.path().string(), scratch.file("streamed.wav"),
                                settings_with(&cancel));
    std::ofstream(download.file("download.wav.part"), std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size() / 2))
        .flush();
    ASSERT_TRUE(acquire_test::eventually([] { return !fault_test::running_helpers().empty(); }))
        << "ffmpeg never started";
    cancel = true;
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_FALSE(streamed.finish(""));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
    EXPECT_TRUE(fault_test::running_helpers().empty());
}

// Through yt-dlp from a server that sends the song over a second and a half, so the conversion
// runs while the download does: the same samples and the same patterns as loading the file
// itself, for a format that streams and one that does not; and the same failure for a file
// that is no audio at all.
TEST(StreamedConversion, ASlowDownloadLoadsLikeTheSameFile) {
    ScratchDirectory scratch;
    const std::string tone = scratch.file("tone.wav");
    ASSERT_TRUE(acquire_test::make_tone_wav(tone, 48000, 2, 8, {100, 3000}));
    struct LoadCase {
        const char* ext;
        const char* codec;
    };
    for (const LoadCase& c :
         {LoadCase{"ogg", "libvorbis"}, LoadCase{"mp3", "libmp3lame"}, LoadCase{"ogg", nullptr}}) {
        const std::string song = scratch.file(std::string("song.") + c.ext);
        if (c.codec != nullptr) {
            ASSERT_TRUE(acquire_test::make_fixture(
                {"ffmpeg", "-loglevel", "error", "-y", "-i", tone, "-c:a", c.codec, song}));
        } else {
            std::ofstream(song, std::ios::binary) << "OggS" << std::string(200'000, 'x');
        }
        SCOPED_TRACE(c.codec != nullptr ? c.codec : "not audio");
        const std::size_t size = std::filesystem::file_size(song);
        FaultServer slow("slow", song, size * 2 / 3);
        ASSERT_TRUE(slow.ok());

        AudioEngine downloading;
        testing::internal::CaptureStdout();
        const AcquireResult downloaded =
            downloading.download_audio_preview(slow.url(std::string("song.") + c.ext));
        const std::string said = testing::internal::GetCapturedStdout();
        AudioEngine reading;
        testing::internal::CaptureStdout();
        const AcquireResult read = reading.decode_file(song);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(downloaded.ok(), read.ok()) << said;
        if (!read.ok()) {
            // The texts name the file, which differs: the download is the load's own copy.
            const auto reason = [](const std::string& error) {
                return error.substr(error.rfind(": ") + 2);
            };
            EXPECT_EQ(downloaded.failure->cause, read.failure->cause);
            EXPECT_EQ(reason(downloaded.failure->error), reason(read.failure->error));
        } else {
            EXPECT_EQ(downloaded.content_hash, read.content_hash);
            ASSERT_EQ(downloaded.song->length(), read.song->length());
            for (int band = 0; band < 4; ++band) {
                const auto from_download =
                    downloading.generate_obstacle_patterns(*downloaded.song, band);
                const auto from_file = reading.generate_obstacle_patterns(*read.song, band);
                ASSERT_EQ(from_download.size(), from_file.size()) << "band " << band;
                for (std::size_t i = 0; i < from_file.size(); ++i) {
                    const ObstaclePattern& a = from_download[i];
                    const ObstaclePattern& b = from_file[i];
                    EXPECT_TRUE(a.time_s == b.time_s && a.obs_type == b.obs_type && a.x == b.x &&
                                a.size_mult == b.size_mult && a.energy == b.energy)
                        << "band " << band << " pattern " << i;
                }
            }
        }
        downloading.cleanup();
        reading.cleanup();
    }
}

}  // namespace
