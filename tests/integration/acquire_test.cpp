// Song acquisition with the real yt-dlp and ffmpeg against fixtures on the loopback HTTP server:
// resolving, downloading, converting and decoding, the download's progress, and every way a
// download can fail while an earlier song stays loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/loaded_song.h"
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
        // A page whose audio is not on the server: it resolves, and its download is refused.
        std::ofstream(fixtures_->file("gone.html"))
            << "<html><head><title>Gone</title></head><body><audio src=\"gone.ogg\"></audio>"
               "</body></html>";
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
        ASSERT_TRUE(has_media_extractor()) << "yt-dlp must be installed for these tests";
    }

    static std::string url_of(const std::string& name) {
        return server_->url + "/" + fixtures_->name() + "/" + name;
    }
    static std::string fixture(const std::string& name) { return fixtures_->file(name); }

    // download_audio_preview with what it printed.
    static std::pair<AcquireResult, std::string> download(AudioEngine& engine,
                                                          const std::string& url,
                                                          LoadControl* control = nullptr) {
        testing::internal::CaptureStdout();
        AcquireResult result = engine.download_audio_preview(url, control);
        return {std::move(result), testing::internal::GetCapturedStdout()};
    }
    // A download whose song is then published, as a successful load does.
    static std::pair<AcquireResult, std::string> load(AudioEngine& engine, const std::string& url) {
        auto result = download(engine, url);
        if (result.first.ok()) {
            engine.publish_song(result.first.song);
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
    // A plain file has no duration in its metadata, and none is made up.
    EXPECT_FALSE(song.duration.has_value());
    EXPECT_EQ(engine.duration.load(), 0.0) << "only decoded samples set the engine's duration";
    engine.cleanup();
}

TEST_F(Acquisition, UnresolvablePagesGiveErrorRecords) {
    const std::string marker = fixture("injected-marker");
    struct Case {
        std::string url;
        std::string path_override;  // empty: the normal search path
        FailureCause cause;
        std::string error;
    };
    const Case cases[] = {
        {url_of("missing.ogg"), "", FailureCause::ServerRefused,
         "The server refused the song (HTTP 404 File not found)"},
        {url_of("page.html"), "", FailureCause::UnsupportedAddress,
         "Unsupported URL: " + url_of("page.html")},
        {"--exec=touch " + marker, "", FailureCause::NotWebAddress,
         "Only web addresses (http, https) or your own files can be loaded"},
        {url_of("tone.ogg"), fixture("empty-bin"), FailureCause::ExtractorMissing,
         "yt-dlp is not installed. Install it with: sudo apt install yt-dlp"},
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
        const ErrorRecord& failure = std::get<ErrorRecord>(result);
        EXPECT_EQ(failure.cause, c.cause) << c.url << ": " << failure.error;
        EXPECT_EQ(failure.error, c.error) << c.url;
        EXPECT_EQ(engine.duration.load(), 42.0) << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    engine.cleanup();
}

// The load directories inside the private directories of `temporary`.
std::vector<std::string> load_directories(const std::filesystem::path& temporary) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary, error)) {
        if (entry.is_directory() && entry.path().filename().string().starts_with("load-")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A run prepared before the address resolves and downloads the page as a run of the page's own
// does, and fails as it does; an address it cannot take gets a run of its own and leaves it
// prepared.
TEST_F(Acquisition, APreparedRunLoadsAndFailsAsARunOfThePagesOwn) {
    ScratchDirectory temporary;
    const ScopedEnvironment temporary_directory("TMPDIR", temporary.path().string());
    struct Loaded {
        ResolveResult resolved;
        AcquireResult acquired;
        std::vector<std::string> load_directories;  // after the resolve
    };
    const auto load = [&](AudioEngine& engine, const std::string& url) {
        Loaded loaded;
        LoadControl control;
        testing::internal::CaptureStdout();
        loaded.resolved = engine.extract_url_info(url, &control);
        loaded.load_directories = load_directories(temporary.path());
        if (std::holds_alternative<SongDescriptor>(loaded.resolved)) {
            loaded.acquired = engine.download_audio_preview(url, &control);
        }
        testing::internal::GetCapturedStdout();
        return loaded;
    };
    AudioEngine own_runs;
    AudioEngine prepared;
    for (const std::string name : {"tone.ogg", "missing.ogg", "truncated.ogg"}) {
        const Loaded expected = load(own_runs, url_of(name));
        prepared.prepare_page_run();
        const Loaded got = load(prepared, url_of(name));
        ASSERT_EQ(got.resolved.index(), expected.resolved.index()) << name;
        if (const auto* song = std::get_if<SongDescriptor>(&got.resolved)) {
            EXPECT_EQ(got.load_directories.size(), 1u)
                << name << ": the prepared run was not taken";
            EXPECT_EQ(song->title, std::get<SongDescriptor>(expected.resolved).title);
            EXPECT_EQ(song->url, std::get<SongDescriptor>(expected.resolved).url);
        } else {
            EXPECT_EQ(std::get<ErrorRecord>(got.resolved).error,
                      std::get<ErrorRecord>(expected.resolved).error);
        }
        ASSERT_EQ(got.acquired.song == nullptr, expected.acquired.song == nullptr) << name;
        if (got.acquired.song) {
            EXPECT_EQ(*got.acquired.song->samples(), *expected.acquired.song->samples());
        }
        ASSERT_EQ(got.acquired.failure.has_value(), expected.acquired.failure.has_value()) << name;
        if (got.acquired.failure) {
            // Each names its own load's file.
            const std::regex load_directory("vantorix-[^/]*/load-[0-9]*");
            EXPECT_EQ(std::regex_replace(got.acquired.failure->error, load_directory, ""),
                      std::regex_replace(expected.acquired.failure->error, load_directory, ""));
        }
    }
    // An address with a blank: its own run, and the prepared one still waits.
    prepared.prepare_page_run();
    EXPECT_EQ(load(prepared, url_of("tone.ogg") + "?a b").load_directories.size(), 2u);
    EXPECT_EQ(load(prepared, url_of("tone.ogg")).load_directories.size(), 1u);
    own_runs.cleanup();
    prepared.cleanup();
}

TEST_F(Acquisition, ADownloadStagesTheSongAndPublishingInstallsIt) {
    AudioEngine engine;
    LoadControl control;
    std::vector<LoadProgress> reports;
    control.on_progress = [&reports](const LoadProgress& progress) { reports.push_back(progress); };
    const auto [loaded, printed] = download(engine, url_of("tone.ogg"), &control);
    ASSERT_TRUE(loaded.ok()) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(engine.song_buffer()->empty()) << "staged, not yet the current song";
    EXPECT_EQ(engine.duration.load(), 0.0);
    EXPECT_GT(loaded.download_seconds, 0.0);
    EXPECT_GT(loaded.decode_seconds, 0.0);

    // yt-dlp's own progress lines, then the decoding step.
    const std::uintmax_t size = std::filesystem::file_size(fixture("tone.ogg"));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back().stage, LoadStage::Decoding);
    const LoadProgress& last_download = reports[reports.size() - 2];
    EXPECT_EQ(last_download.stage, LoadStage::Downloading);
    EXPECT_EQ(last_download.downloaded_bytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(last_download.total_bytes, static_cast<std::int64_t>(size));

    engine.publish_song(loaded.song);
    const SharedSamples song = engine.song_buffer();
    EXPECT_TRUE(engine.audio_buffer()->empty()) << "loading never touches the playback buffer";
    // Three seconds, resampled from 48 kHz.
    EXPECT_EQ(song->size(), 132300u);
    EXPECT_EQ(loaded.song_seconds, 3.0);
    EXPECT_EQ(engine.duration.load(), static_cast<double>(song->size()) / 44100);
    // Each channel's tone at half amplitude, averaged into one channel: (0.25)^2 / 4.
    EXPECT_NEAR(tone_power(*song, 100), 0.015625, 0.002);
    EXPECT_NEAR(tone_power(*song, 3000), 0.015625, 0.002);
    EXPECT_LT(tone_power(*song, 1000), 1e-4);

    // The download worked in a private directory of the system temporary directory; its files
    // went with it, the owner file stays until clean-up.
    ASSERT_TRUE(engine.downloaded_path.has_value());
    const std::filesystem::path cache(*engine.downloaded_path);
    EXPECT_EQ(cache.filename(), "vantorix_audio_cache.wav");
    const std::filesystem::path private_directory = cache.parent_path().parent_path();
    EXPECT_EQ(private_directory.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_FALSE(std::filesystem::exists(cache.parent_path()));
    struct stat directory {};
    ASSERT_EQ(stat(private_directory.c_str(), &directory), 0);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(private_directory / "owner"));

    engine.cleanup();
    EXPECT_FALSE(std::filesystem::exists(private_directory));
    engine.cleanup();  // a second clean-up finds nothing left to do
}

TEST_F(Acquisition, ASecondSongReplacesTheFirstAndFailuresKeepIt) {
    // Made here rather than for the suite: ctest runs each test in a process of its own.
    ASSERT_TRUE(acquire_test::make_tone_wav(fixture("song.wav"), 44100, 1, 180, {440}));
    AudioEngine engine;
    ASSERT_TRUE(load(engine, url_of("tone.ogg")).first.ok());
    const auto [loaded, printed] = load(engine, url_of("song.wav"));
    ASSERT_TRUE(loaded.ok()) << printed;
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
        FailureCause cause;
        std::string console;  // what "Download failed: " is followed by; empty: nothing printed
    };
    const Case cases[] = {
        {url_of("page.html"), "", FailureCause::UnsupportedAddress, "Unsupported URL: "},
        {url_of("missing.ogg"), "", FailureCause::ServerRefused,
         "The server refused the song (HTTP 404 File not found)"},
        {url_of("gone.html"), "", FailureCause::ServerRefused,
         "The server refused the song (HTTP 404 File not found)"},
        {url_of("truncated.ogg"), "", FailureCause::Undecodable, ""},
        {url_of("big.ogg"), "", FailureCause::TooLarge, "The song is larger than 50 MiB"},
        {url_of("tone.ogg"), fixture("extractor-only-bin"), FailureCause::FfmpegMissing,
         "ffmpeg is not installed"},
        {url_of("tone.ogg"), fixture("empty-bin"), FailureCause::ExtractorMissing,
         "yt-dlp is not installed"},
        {"--exec=touch " + marker, "", FailureCause::NotWebAddress,
         "Only web addresses (http, https) or your own files can be loaded"},
    };
    for (const Case& c : cases) {
        std::optional<ScopedEnvironment> path;
        if (!c.path_override.empty()) {
            path.emplace("PATH", c.path_override);
        }
        const auto [failed_load, failure_line] = load(engine, c.url);
        ASSERT_FALSE(failed_load.ok()) << c.url;
        EXPECT_EQ(failed_load.failure->cause, c.cause) << c.url << ": " << failure_line;
        EXPECT_EQ(failure_line.rfind("Download failed: " + c.console, 0), 0u) << failure_line;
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
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure->cause, FailureCause::NoPrivateDirectory);
    EXPECT_EQ(printed, "Download failed: no temporary directory: Not a directory\n");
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
