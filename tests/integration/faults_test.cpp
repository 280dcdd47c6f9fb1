// Faults the game must survive while it loads a song: missing or misbehaving outside programs,
// servers that stall or drop the connection, an unusable temporary directory, and a second
// address submitted meanwhile. Every load ends with a clear status and leaves no child behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "audio/filter.h"
#include "support/fault_fixtures.h"

namespace {

using namespace fault_test;

constexpr const char* DOWNLOAD_FAILED = "Failed to download audio. Check ffmpeg installation.";

// yt-dlp and ffmpeg children of this test process that are still running.
std::vector<std::string> running_helpers() {
    std::vector<std::string> helpers;
    for (const auto& [pid, name] : children_of(getpid())) {
        if (name == "yt-dlp" || name == "ffmpeg") {
            helpers.push_back(name + " " + std::to_string(pid));
        }
    }
    return helpers;
}

// A directory in which nothing can be created: a read-only directory, or /sys when this test
// runs as root (root writes into read-only directories regardless).
class UnwritableDirectory {
  public:
    UnwritableDirectory() {
        chmod(directory_.file("").c_str(), 0555);
        path_ = access(directory_.file("").c_str(), W_OK) == 0 ? "/sys" : directory_.file("");
    }
    ~UnwritableDirectory() { chmod(directory_.file("").c_str(), 0700); }

    const std::string& path() const { return path_; }

  private:
    ScratchDirectory directory_;
    std::string path_;
};

class LoadFaults : public HeadlessGame {
  protected:
    void SetUp() override {
        HeadlessGame::SetUp();
        ASSERT_TRUE(fixtures.ok());
        ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    }

    ScratchDirectory fixtures;
};

TEST_F(LoadFaults, EveryFailureEndsTheLoadWithAClearStatus) {
    FaultServer good("whole", fixtures.file("song.wav"));
    FaultServer dropping("drop", fixtures.file("song.wav"));
    ASSERT_TRUE(good.ok() && dropping.ok());
    const std::string real_path = std::getenv("PATH");

    FakeBin empty;
    FakeBin extractor_only;
    extractor_only.link_real("yt-dlp");
    FakeBin failing;
    failing.script("yt-dlp",
                   "echo 'ERROR: [fake] Private video. Sign in if you have access' >&2\n"
                   "exit 1");
    FakeBin garbage;
    garbage.script("yt-dlp", "printf '\\377\\376{\"title\": [unterminated \\000 junk'\nexit 0");
    FakeBin killed;
    killed.script("yt-dlp", "kill -KILL $$");
    // Resolves fine, then "downloads" without writing anything.
    FakeBin no_file;
    no_file.script("yt-dlp",
                   "for arg in \"$@\"; do\n"
                   "  if [ \"$arg\" = --dump-single-json ]; then echo '{\"title\": \"T\"}'; fi\n"
                   "done\n"
                   "exit 0");
    const UnwritableDirectory unwritable;

    struct Case {
        std::string fault;
        std::string url;
        std::string path;     // the search path during the load
        std::string tmpdir;   // empty: unchanged
        std::string status;   // the status must start with this
        std::string details;  // and contain this
    };
    const Case cases[] = {
        {"yt-dlp missing", good.url(), empty.path(), "", "Error: ", "yt-dlp"},
        {"ffmpeg missing", good.url(), extractor_only.path(), "", DOWNLOAD_FAILED, ""},
        {"extractor exits non-zero", good.url(), failing.path() + ":" + real_path, "",
         "Error: ", "Private video"},
        {"extractor prints garbage", good.url(), garbage.path() + ":" + real_path, "",
         "Error: ", ""},
        {"extractor killed", good.url(), killed.path() + ":" + real_path, "", "Error: ", ""},
        {"download leaves no file", good.url(), no_file.path() + ":" + real_path, "",
         DOWNLOAD_FAILED, ""},
        {"connection dropped mid-download", dropping.url(), real_path, "", DOWNLOAD_FAILED, ""},
        {"temporary directory not writable", good.url(), real_path, unwritable.path(),
         "Error: ", unwritable.path()},
    };
    for (const Case& c : cases) {
        // Each load gets a fresh engine, so its private directory is made under this TMPDIR.
        game = nullptr;
        std::optional<ScopedEnvironment> tmpdir;
        if (!c.tmpdir.empty()) {
            tmpdir.emplace("TMPDIR", c.tmpdir);
        }
        HeadlessGame::SetUp();
        const ScopedEnvironment path("PATH", c.path);
        testing::internal::CaptureStdout();
        const std::string status = load(c.url);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status.rfind(c.status, 0), 0u) << c.fault << ": " << status;
        EXPECT_NE(status.find(c.details), std::string::npos) << c.fault << ": " << status;
        EXPECT_TRUE(running_helpers().empty()) << c.fault;
        if (c.status == DOWNLOAD_FAILED) {
            EXPECT_EQ(printed.rfind("Download failed: ", 0), 0u) << c.fault << ": " << printed;
        }
        std::cout << c.fault << " -> " << status << "\n";
        game->audio->cleanup();
    }
}

// The only long test: yt-dlp's socket timeout (30 s) is what ends a load from a server that
// accepts the connection and never answers.
TEST_F(LoadFaults, AServerThatNeverAnswersEndsTheLoadAfterTheSocketTimeout) {
    FaultServer silent("hang", fixtures.file("song.wav"));
    ASSERT_TRUE(silent.ok());
    const auto started = std::chrono::steady_clock::now();
    const std::string status = load(silent.url());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status.rfind("Error: ", 0), 0u) << status;
    EXPECT_NE(status.find("timed out"), std::string::npos) << status;
    EXPECT_GE(waited, std::chrono::seconds(29));
    EXPECT_TRUE(running_helpers().empty());
    game->audio->cleanup();
}

// The real yt-dlp behind a wrapper that shortens the socket timeout the game passes (30 s) to
// 2 s, so a stall fails in seconds rather than minutes; a timeout other than 30 fails the load.
class ShortSocketTimeout {
  public:
    explicit ShortSocketTimeout(const std::string& real_extractor) {
        bin_.script(
            "yt-dlp",
            "replace=0\n"
            "for arg do\n"
            "  shift\n"
            "  if [ $replace = 1 ]; then\n"
            "    [ \"$arg\" = 30 ] || { echo \"ERROR: socket timeout $arg\" >&2; exit 3; }\n"
            "    arg=2\n"
            "  fi\n"
            "  replace=0\n"
            "  [ \"$arg\" = --socket-timeout ] && replace=1\n"
            "  set -- \"$@\" \"$arg\"\n"
            "done\n"
            "exec " +
                real_extractor + " \"$@\"");
    }
    std::string path() const { return bin_.path(); }

  private:
    FakeBin bin_;
};

// A transfer that stops mid-file fails once the socket timeout has run out on every retry; one
// that keeps trickling in for longer than the timeout is never cut.
TEST_F(LoadFaults, AStallMidTransferFailsAndATransferThatKeepsProgressingLoads) {
    const std::string real_extractor = program_on_path("yt-dlp");
    ASSERT_FALSE(real_extractor.empty());
    const ShortSocketTimeout wrapper(real_extractor);
    const ScopedEnvironment path("PATH", wrapper.path() + ":" + std::getenv("PATH"));
    FaultServer stalling("stall", fixtures.file("song.wav"));
    FaultServer trickling("trickle", fixtures.file("song.wav"));
    ASSERT_TRUE(stalling.ok() && trickling.ok());

    const std::string stalled = load(stalling.url());
    EXPECT_EQ(stalled.rfind(DOWNLOAD_FAILED, 0), 0u) << stalled;
    EXPECT_TRUE(running_helpers().empty());

    const auto started = std::chrono::steady_clock::now();
    const std::string trickled = load(trickling.url());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(trickled, "Ready!");
    game->audio->cleanup();
}

TEST_F(LoadFaults, ASecondAddressDuringALoadIsIgnored) {
    FaultServer silent("hang", fixtures.file("song.wav"));
    FaultServer good("whole", fixtures.file("song.wav"));
    ASSERT_TRUE(silent.ok() && good.ok());
    submit(silent.url());
    ASSERT_TRUE(acquire_test::eventually([] { return !running_helpers().empty(); }));
    const std::vector<std::string> first_extractor = running_helpers();
    {
        std::lock_guard lock(game->state_lock);
        game->loading_message = "still the first load";
    }
    submit(good.url());
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(running_helpers(), first_extractor);
    std::lock_guard lock(game->state_lock);
    EXPECT_TRUE(game->loading);
    EXPECT_EQ(game->loading_message, "still the first load");
    EXPECT_FALSE(game->menu->audio_info.has_value());
    // Ends the stalled extractor, as the game's clean-up does at exit.
    subprocess::terminate_all_children();
}

// Songs at the edges of length: one sample, pure silence, and an hour. Each goes through the
// engine's download, decoding, band filter and pattern generation; the hour reports its peak
// memory.
class SongLengths : public ::testing::Test {
  protected:
    ScratchDirectory fixtures;
};

// Resets the process's peak resident size, so the next reading covers what follows only.
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return -1;
}

TEST_F(SongLengths, OneSampleSilenceAndAnHourLoadAndAnalyse) {
    ASSERT_TRUE(fixtures.ok());
    struct Case {
        std::string name;
        std::string duration;  // in sox's notation
        double seconds;
        bool silent;
        int rate;
    };
    // The hour is a 6 kHz WAV so that it stays under the 50 MiB download cap; the decoder
    // resamples it to 44.1 kHz like any other song.
    const Case cases[] = {
        {"one sample", "1s", 1.0 / 44100, false, 44100},
        {"silence", "5", 5.0, true, 44100},
        {"sixty minutes", "3600", 3600.0, false, 6000},
    };
    for (const Case& c : cases) {
        const std::string file = fixtures.file("song.wav");
        ASSERT_TRUE(make_wav(file, c.duration, c.silent, c.rate)) << c.name;
        FaultServer server("whole", file);
        ASSERT_TRUE(server.ok());

        AudioEngine engine;
        reset_peak_memory();
        testing::internal::CaptureStdout();
        const bool loaded = engine.download_audio_preview(server.url());
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << c.name << ": " << printed;
        engine.publish_staged_song();
        const std::size_t samples = engine.song_buffer()->size();
        EXPECT_NEAR(static_cast<double>(samples), c.seconds * 44100, 2 + c.seconds * 2) << c.name;
        std::size_t patterns = 0;
        for (int band = 0; band < 4; ++band) {
            patterns += engine.generate_obstacle_patterns(band).size();
            EXPECT_EQ(engine.get_filtered_audio(band)->size(), playable_length(samples, 2048))
                << c.name << " band " << band;
        }
        if (c.silent) {
            EXPECT_EQ(patterns, 0u) << c.name;
        }
        const long peak = peak_memory_mib();
        RecordProperty(c.name + " peak MiB", static_cast<int>(peak));
        std::cout << c.name << ": " << samples << " samples, " << patterns
                  << " patterns, peak resident memory " << peak << " MiB\n";
        engine.cleanup();
    }
}

}  // namespace
