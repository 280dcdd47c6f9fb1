// Pages, addresses and files made to hurt the game, served on loopback to the real yt-dlp,
// ffprobe and ffmpeg: an endless page, a gzip bomb and an endless compressed body each end the
// load with the memory limit's text while no child grows past that limit (sampled); a page whose
// song is on rtsp:// starts none of the players yt-dlp would use for it; an address that
// smuggles settings, and addresses that are not web addresses, reach no child; a page that never
// finishes runs into the resolve deadline; a cancelled own-file load is followed by one that
// finishes; and after all of them a good song loads and nothing is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/acquire.h"
#include "platform/programs/media_extractor.h"
#include "platform/programs/subprocess.h"
#include "support/fault_fixtures.h"

namespace {

using namespace fault_test;
using acquire_test::eventually;

// What a child may hold resident beyond its data limit: its code and shared libraries.
constexpr std::int64_t CODE_ALLOWANCE_BYTES = 128 << 20;
// A load that ends by a limit ends long before this; past it the test fails instead of hanging.
constexpr auto LOAD_GIVE_UP = std::chrono::seconds(150);

// Samples every child of this process (and their children) every 50 ms while it lives, keeping
// the largest resident size seen.
class ResidentSampler {
  public:
    ResidentSampler()
        : thread_([this] {
              while (!stop_) {
                  sample(getpid(), 0);
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~ResidentSampler() {
        stop_ = true;
        thread_.join();
    }
    std::int64_t peak() const { return peak_; }

  private:
    void sample(pid_t parent, int depth) {
        for (const auto& [pid, name] : children_of(parent)) {
            const std::int64_t resident = resident_bytes(pid);
            if (resident > peak_) {
                peak_ = resident;
            }
            if (depth < 2) {
                sample(pid, depth + 1);
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> peak_{0};
    std::thread thread_;
};

// The fault server in "headers" mode: serves a song and says which requests reached it, with
// their headers.
class RecordingServer {
  public:
    explicit RecordingServer(const std::string& song)
        : process_(
              {"python3", VANTORIX_SOURCE_DIR "/tests/support/fault_server.py", "headers", song}) {
        if (const auto port = process_.read_line(std::chrono::seconds(20))) {
            base_url_ = "http://127.0.0.1:" + *port;
        }
    }
    bool ok() const { return !base_url_.empty(); }
    std::string url() const { return base_url_ + "/song.wav"; }
    // The lines it printed for requests until none came for half a second.
    std::string requests() {
        std::string lines;
        while (const auto line = process_.read_line(std::chrono::milliseconds(500))) {
            lines += *line + "\n";
        }
        return lines;
    }

  private:
    ChildProgram process_;
    std::string base_url_;
};

class HostileInput : public GameWithOwnTemporaryDirectory {
  protected:
    void SetUp() override {
        GameWithOwnTemporaryDirectory::SetUp();
        ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    }

    // Loads the address, failing the test rather than waiting past LOAD_GIVE_UP.
    std::string load_within_limit(const std::string& url) {
        submit(url);
        const bool ended = eventually(
            [this] {
                std::lock_guard lock(game->state_lock);
                return !game->loading;
            },
            LOAD_GIVE_UP);
        if (!ended) {
            std::lock_guard lock(game->state_lock);
            game->cancel_loading();
        }
        EXPECT_TRUE(ended) << url << " still loading";
        game->wait_for_loading_task();
        std::lock_guard lock(game->state_lock);
        return game->loading_message;
    }

    // Loads the good song and expects it to load, with nothing left behind.
    void expect_a_good_song_loads() {
        FaultServer good("whole", fixtures.file("song.wav"));
        ASSERT_TRUE(good.ok());
        EXPECT_EQ(load(good.url()), "Ready!");
        EXPECT_TRUE(running_helpers().empty());
        EXPECT_TRUE(leftovers().empty());
    }
};

TEST_F(HostileInput, AnEndlessPageAndAGzipBombEndWithinTheMemoryLimit) {
    for (const char* mode : {"page_endless", "gzip_bomb"}) {
        FaultServer hostile(mode, fixtures.file("song.wav"));
        ASSERT_TRUE(hostile.ok()) << mode;
        std::int64_t peak = 0;
        std::string status;
        const auto started = std::chrono::steady_clock::now();
        {
            const ResidentSampler sampler;
            status = load_within_limit(hostile.url());
            peak = sampler.peak();
        }
        std::cout
            << mode << " -> " << status << " after "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
            << " s, peak resident of a child " << (peak >> 20) << " MiB\n";
        EXPECT_EQ(status, "Error: The page is too large to read") << mode;
        EXPECT_LE(peak, subprocess::CHILD_DATA_LIMIT_BYTES + CODE_ALLOWANCE_BYTES) << mode;
        EXPECT_TRUE(running_helpers().empty()) << mode;
        EXPECT_TRUE(leftovers().empty()) << mode;
    }
    expect_a_good_song_loads();
}

// A song body that inflates without end fills the download's memory, not its file, so the
// file-size cap never fires; the data limit does (made smaller here, to end sooner).
TEST_F(HostileInput, AnEndlessCompressedSongEndsWithinTheMemoryLimit) {
    FaultServer endless("gzip_endless", fixtures.file("song.wav"));
    ASSERT_TRUE(endless.ok());
    media_extractor::Settings settings;
    settings.working_directory = fixtures.path().string();
    settings.max_data_bytes = 256 << 20;
    std::int64_t peak = 0;
    media_extractor::DownloadOutcome outcome;
    {
        const ResidentSampler sampler;
        outcome = media_extractor::download(endless.url(), settings);
        peak = sampler.peak();
    }
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, media_extractor::FailureKind::too_much_memory)
        << outcome.failure->text;
    EXPECT_EQ(extractor_error(*outcome.failure, endless.url(), std::nullopt, {}).error,
              "The page is too large to read");
    EXPECT_LE(peak, settings.max_data_bytes + CODE_ALLOWANCE_BYTES);
    EXPECT_TRUE(running_helpers().empty());
}

// yt-dlp would hand an rtsp:// song to mpv or mplayer, and an rtmp:// one to rtmpdump; stand-ins
// first on the search path leave a marker if they are ever started.
TEST_F(HostileInput, ASongOnlyOnRtspStartsNoOtherProgram) {
    FakeBin players;
    ASSERT_TRUE(players.ok());
    for (const char* name : {"mpv", "mplayer", "rtmpdump"}) {
        players.script(name, std::string("touch '") + fixtures.file(name) + "-started'\nexit 1");
    }
    FaultServer radio("rtsp_page", fixtures.file("song.wav"));
    ASSERT_TRUE(radio.ok());
    {
        const acquire_test::ScopedEnvironment path("PATH",
                                                   players.path() + ":" + std::getenv("PATH"));
        EXPECT_EQ(load_within_limit(radio.url("radio")),
                  "Error: This page offers its song over no protocol but http or https");
    }
    for (const char* name : {"mpv", "mplayer", "rtmpdump"}) {
        EXPECT_FALSE(std::filesystem::exists(fixtures.file(name) + "-started")) << name;
    }
    EXPECT_TRUE(running_helpers().empty());
    expect_a_good_song_loads();
}

TEST_F(HostileInput, AddressesNoChildMaySeeAreRefusedBeforeAnyStarts) {
    RecordingServer server(fixtures.file("song.wav"));
    ASSERT_TRUE(server.ok());
    const std::string smuggled =
        server.url() +
        "#__youtubedl_smuggle=%7B%22http_headers%22%3A%7B%22X-Smuggled%22%3A%22yes%22%7D%7D";
    EXPECT_EQ(load_within_limit(smuggled),
              "Error: This address hides settings for the downloader after its # and cannot be "
              "loaded");
    EXPECT_EQ(server.requests(), "");

    FakeBin recorder;
    ASSERT_TRUE(recorder.ok());
    recorder.script("yt-dlp", "touch '" + fixtures.file("extractor-started") + "'\nexit 1");
    {
        const acquire_test::ScopedEnvironment path("PATH",
                                                   recorder.path() + ":" + std::getenv("PATH"));
        for (const std::string address :
             {"ftp://127.0.0.1/song.mp3", "data:audio/wav;base64,UklGRg==", "ytsearch:a song",
              "rtsp://127.0.0.1/song", "https://"}) {
            EXPECT_EQ(load_within_limit(address),
                      "Error: Only web addresses (http, https) or your own files can be loaded")
                << address;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fixtures.file("extractor-started")));

    // The same address without the fragment loads, and the server saw it: the silence above
    // was the refusal's.
    EXPECT_EQ(load_within_limit(server.url()), "Ready!");
    const std::string requests = server.requests();
    EXPECT_NE(requests.find("request /song.wav"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("X-Smuggled"), std::string::npos) << requests;
}

// A page that keeps sending a few bytes never trips the socket timeout; the resolve's deadline
// ends it (shortened here from a minute).
TEST_F(HostileInput, APageThatNeverFinishesRunsIntoTheResolveDeadline) {
    FaultServer slow("page_slow", fixtures.file("song.wav"));
    ASSERT_TRUE(slow.ok());
    media_extractor::Settings settings;
    settings.working_directory = fixtures.path().string();
    settings.resolve_time_limit = std::chrono::seconds(3);
    const auto started = std::chrono::steady_clock::now();
    const media_extractor::ResolveOutcome outcome =
        media_extractor::PageDownload(slow.url(), settings).metadata();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_FALSE(outcome.metadata);
    EXPECT_EQ(outcome.failure.kind, media_extractor::FailureKind::took_too_long);
    EXPECT_EQ(extractor_error(outcome.failure, slow.url(), std::nullopt, {}).error,
              "The server took too long to answer");
    EXPECT_TRUE(running_helpers().empty());
}

// A pipe is refused without being read; a file whose probe never returns is cancelled, and the
// next load finishes.
TEST_F(HostileInput, AStuckOwnFileLoadDoesNotHoldUpTheNext) {
    const std::string pipe = fixtures.file("pipe.wav");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(load_within_limit(pipe), "Error: This is not a regular file: " + pipe);

    FakeBin stuck;
    ASSERT_TRUE(stuck.ok());
    stuck.script("ffprobe", "exec sleep 600");
    {
        const acquire_test::ScopedEnvironment path("PATH",
                                                   stuck.path() + ":" + std::getenv("PATH"));
        submit(fixtures.file("song.wav"));
        ASSERT_TRUE(eventually([] {
            for (const auto& [pid, name] : children_of(getpid())) {
                if (name == "sleep") {
                    return true;
                }
            }
            return false;
        }));
        std::lock_guard lock(game->state_lock);
        game->cancel_loading();
    }
    EXPECT_EQ(load_within_limit(fixtures.file("song.wav")), "Ready!");
    expect_a_good_song_loads();
}

}  // namespace
