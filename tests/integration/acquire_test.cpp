// Song acquisition with the real yt-dlp and ffmpeg against fixtures on the loopback HTTP server:
// resolving, downloading and decoding, and every way a download can fail while an earlier song
// stays loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "audio/audio_engine.h"
#include "support/acquire_fixtures.h"
#include "support/audio_test_signals.h"

namespace {

using acquire_test::ScopedEnvironment;
using audio_test::tone_power;

constexpr const char* NEEDS_SERVER =
    "VANTORIX_TEST_HTTP_ROOT / VANTORIX_TEST_HTTP_URL unset: needs the loopback HTTP server "
    "that scripts/test.sh starts";

// Fixtures are made once for the suite, in a fresh directory the HTTP server serves.
class Acquisition : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = acquire_test::http_server();
        if (!server_) {
            return;
        }
        fixtures_ = std::make_unique<ScratchDirectory>(server_->root);
        ASSERT_TRUE(fixtures_->ok());
        // Bass in the left channel and high-mid in the right, at a rate that needs resampling.
        ASSERT_TRUE(
            acquire_test::make_tone_wav(fixtures_->file("tone.wav"), 48000, 2, 3, {100, 3000}));
        ASSERT_TRUE(acquire_test::convert_with_ffmpeg(fixtures_->file("tone.wav"),
                                                      fixtures_->file("tone.ogg")));
        std::ofstream(fixtures_->file("page.html"))
            << "<html><head><title>Not a song</title></head><body>Nothing here</body></html>";
        std::ifstream ogg(fixtures_->file("tone.ogg"), std::ios::binary);
        char head[20];
        ogg.read(head, sizeof head);
        std::ofstream(fixtures_->file("truncated.ogg"), std::ios::binary).write(head, sizeof head);
        // Sparse, so it costs no disk: only its announced size matters.
        std::ofstream(fixtures_->file("big.ogg")).close();
        std::filesystem::resize_file(fixtures_->file("big.ogg"), 60 * 1024 * 1024);
        std::filesystem::create_directory(fixtures_->file("empty-bin"));
        std::filesystem::create_directory(fixtures_->file("extractor-only-bin"));
        std::filesystem::create_symlink("/usr/bin/yt-dlp",
                                        fixtures_->file("extractor-only-bin/yt-dlp"));
    }

    static void TearDownTestSuite() { fixtures_.reset(); }

    void SetUp() override {
        if (!server_) {
            GTEST_SKIP() << NEEDS_SERVER;
        }
        ASSERT_TRUE(HAS_MEDIA_EXTRACTOR) << "yt-dlp must be installed for these tests";
    }

    static std::string url_of(const std::string& name) {
        return server_->url + "/" + fixtures_->name() + "/" + name;
    }
    static std::string fixture(const std::string& name) { return fixtures_->file(name); }

    // download_audio_preview with what it printed.
    static std::pair<bool, std::string> download(AudioEngine& engine, const std::string& url) {
        testing::internal::CaptureStdout();
        const bool loaded = engine.download_audio_preview(url);
        return {loaded, testing::internal::GetCapturedStdout()};
    }
    // A download whose song is then published, as a successful load does.
    static std::pair<bool, std::string> load(AudioEngine& engine, const std::string& url) {
        auto result = download(engine, url);
        if (result.first) {
            engine.publish_staged_song();
        }
        return result;
    }

    static inline std::optional<acquire_test::HttpServer> server_;
    static inline std::unique_ptr<ScratchDirectory> fixtures_;
};

TEST_F(Acquisition, ResolvesADirectAudioFile) {
    AudioEngine engine;
    const ResolveResult result = engine.extract_url_info(url_of("tone.ogg"));
    ASSERT_TRUE(std::holds_alternative<SongDescriptor>(result))
        << std::get<ErrorRecord>(result).error;
    const SongDescriptor& song = std::get<SongDescriptor>(result);
    EXPECT_EQ(song.url, url_of("tone.ogg"));
    EXPECT_EQ(song.title, "tone");
    EXPECT_EQ(song.uploader, "Unknown");
    EXPECT_EQ(song.extractor, "generic");
    EXPECT_FALSE(song.thumbnail.has_value());
    // A plain file has no duration in its metadata.
    EXPECT_EQ(song.duration.value, 180);
    EXPECT_TRUE(song.duration.is_integer);
    EXPECT_EQ(engine.duration.load(), 0.0) << "only decoded samples set the engine's duration";
    engine.cleanup();
}

TEST_F(Acquisition, UnresolvablePagesGiveErrorRecords) {
    const std::string marker = fixture("injected-marker");
    struct Case {
        std::string url;
        std::string path_override;  // empty: the normal search path
        std::string expected_text;
    };
    const Case cases[] = {
        {url_of("missing.ogg"), "", "404"},
        {url_of("page.html"), "", "Unsupported URL"},
        {"--exec=touch " + marker, "", "is not a valid URL"},
        {url_of("tone.ogg"), fixture("empty-bin"), "yt-dlp could not be started"},
    };
    AudioEngine engine;
    for (const Case& c : cases) {
        std::optional<ScopedEnvironment> path;
        if (!c.path_override.empty()) {
            path.emplace("PATH", c.path_override);
        }
        engine.duration = 42.0;
        const ResolveResult result = engine.extract_url_info(c.url);
        ASSERT_TRUE(std::holds_alternative<ErrorRecord>(result)) << c.url;
        EXPECT_NE(std::get<ErrorRecord>(result).error.find(c.expected_text), std::string::npos)
            << c.url << ": " << std::get<ErrorRecord>(result).error;
        EXPECT_EQ(engine.duration.load(), 42.0) << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    engine.cleanup();
}

TEST_F(Acquisition, ADownloadStagesTheSongAndPublishingInstallsIt) {
    AudioEngine engine;
    const auto [loaded, printed] = download(engine, url_of("tone.ogg"));
    ASSERT_TRUE(loaded) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(engine.song_buffer()->empty()) << "staged, not yet the current song";
    EXPECT_EQ(engine.duration.load(), 0.0);

    engine.publish_staged_song();
    const SharedSamples song = engine.song_buffer();
    EXPECT_TRUE(engine.audio_buffer()->empty()) << "loading never touches the playback buffer";
    // Three seconds, resampled from 48 kHz.
    EXPECT_NEAR(static_cast<double>(song->size()), 132300, 50);
    EXPECT_EQ(engine.duration.load(), static_cast<double>(song->size()) / 44100);
    // Each channel's tone at half amplitude, averaged into one channel: (0.25)^2 / 4.
    EXPECT_NEAR(tone_power(*song, 100), 0.015625, 0.002);
    EXPECT_NEAR(tone_power(*song, 3000), 0.015625, 0.002);
    EXPECT_LT(tone_power(*song, 1000), 1e-4);

    // The cache file sits in a private directory of the system temporary directory, and goes as
    // soon as the song is decoded.
    ASSERT_TRUE(engine.downloaded_path.has_value());
    const std::filesystem::path cache(*engine.downloaded_path);
    EXPECT_EQ(cache.filename(), "vantorix_audio_cache.wav");
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_EQ(cache.parent_path().parent_path(), std::filesystem::temp_directory_path());
    struct stat directory {};
    ASSERT_EQ(stat(cache.parent_path().c_str(), &directory), 0);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);

    engine.cleanup();
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_FALSE(std::filesystem::exists(cache.parent_path()));
    engine.cleanup();  // a second clean-up finds nothing left to do
}

TEST_F(Acquisition, ASecondSongReplacesTheFirstAndFailuresKeepIt) {
    // Made here rather than for the suite: ctest runs each test in a process of its own.
    ASSERT_TRUE(acquire_test::make_tone_wav(fixture("song.wav"), 44100, 1, 180, {440}));
    AudioEngine engine;
    ASSERT_TRUE(load(engine, url_of("tone.ogg")).first);
    const auto [loaded, printed] = load(engine, url_of("song.wav"));
    ASSERT_TRUE(loaded) << printed;
    const SharedSamples song = engine.song_buffer();
    EXPECT_EQ(song->size(), 7'938'000u);
    EXPECT_EQ(engine.duration.load(), 180.0);
    EXPECT_NEAR(tone_power(*song, 440), 0.0625, 0.002);

    // A level start has replaced the playback buffer since.
    const auto level_buffer = std::make_shared<const SampleBuffer>(SampleBuffer(100, 0.25f));
    engine.set_audio_buffer(level_buffer);

    const std::string marker = fixture("injected-marker");
    struct Case {
        std::string url;
        std::string path_override;
        std::string expected_text;
    };
    const Case cases[] = {
        {url_of("page.html"), "", "Unsupported URL"},
        {url_of("missing.ogg"), "", "404"},
        {url_of("truncated.ogg"), "", "ERROR: "},
        {url_of("big.ogg"), "", "50 MiB limit"},
        {url_of("tone.ogg"), fixture("extractor-only-bin"), "ffmpeg"},
        {url_of("tone.ogg"), fixture("empty-bin"), "yt-dlp could not be started"},
        {"--exec=touch " + marker, "", "is not a valid URL"},
    };
    for (const Case& c : cases) {
        std::optional<ScopedEnvironment> path;
        if (!c.path_override.empty()) {
            path.emplace("PATH", c.path_override);
        }
        const auto [failed_load, failure_line] = load(engine, c.url);
        EXPECT_FALSE(failed_load) << c.url;
        EXPECT_EQ(failure_line.rfind("Download failed: ", 0), 0u) << failure_line;
        EXPECT_NE(failure_line.find(c.expected_text), std::string::npos) << failure_line;
        EXPECT_EQ(engine.song_buffer(), song) << c.url;
        EXPECT_EQ(engine.audio_buffer(), level_buffer) << c.url;
        EXPECT_EQ(engine.duration.load(), 180.0) << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    engine.cleanup();
}

TEST_F(Acquisition, NoUsableTemporaryDirectoryIsAFailedDownload) {
    const ScopedEnvironment temporary("TMPDIR", fixture("page.html"));
    AudioEngine engine;
    const auto [loaded, printed] = download(engine, url_of("tone.ogg"));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(printed.rfind("Download failed: ", 0), 0u) << printed;
    EXPECT_TRUE(engine.song_buffer()->empty());
    EXPECT_TRUE(std::holds_alternative<ErrorRecord>(engine.extract_url_info(url_of("tone.ogg"))));
    engine.cleanup();
}

TEST(AcquisitionCleanup, WithoutADownloadOnlyStopsPlaybackAndStream) {
    AudioEngine engine;
    engine.cleanup();
    EXPECT_FALSE(engine.downloaded_path.has_value());
    EXPECT_FALSE(engine.is_playing.load());
    EXPECT_TRUE(engine.stop_flag.load());
}

}  // namespace
