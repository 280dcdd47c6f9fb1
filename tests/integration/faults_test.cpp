// Faults the game must survive while it loads a song: missing or misbehaving outside programs,
// servers that refuse, stall or drop the connection, an unusable temporary directory, and a
// second address submitted meanwhile. Every load ends with a status that names its cause, keeps
// the song loaded before it, and leaves no child process and no file behind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/load_control.h"
#include "audio/song.h"
#include "support/fault_fixtures.h"

namespace {

using namespace fault_test;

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

// A loopback port nobody listens on: bound once by the kernel's choice, then released.
int closed_port() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

class LoadFaults : public GameWithOwnTemporaryDirectory {
  protected:
    void SetUp() override {
        GameWithOwnTemporaryDirectory::SetUp();
        ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    }

    // What the game holds of its current song.
    struct Loaded {
        std::size_t song_length;
        double duration;
        std::string title;
        std::size_t pattern_lists;
    };
    Loaded loaded() {
        std::lock_guard lock(game->state_lock);
        return {game->audio->song_length(), game->audio->duration.load(),
                game->menu->audio_info ? game->menu->audio_info->title : "",
                game->obstacle_patterns.size()};
    }
};

TEST_F(LoadFaults, EveryFailureNamesItsCauseAndKeepsTheEarlierSong) {
    FaultServer good("whole", fixtures.file("song.wav"));
    FaultServer dropping("drop", fixtures.file("song.wav"));
    FaultServer forbidden("status", fixtures.file("song.wav"), 403);
    FaultServer not_found("status", fixtures.file("song.wav"), 404);
    FaultServer broken("status", fixtures.file("song.wav"), 500);
    ASSERT_TRUE(good.ok() && dropping.ok() && forbidden.ok() && not_found.ok() && broken.ok());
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
                   "  case \"$arg\" in --print) echo '{\"title\": \"T\"}';; "
                   "esac\n"
                   "done\n"
                   "exit 0");
    // Pages that must be refused; their song is longer than the loaded one, so a song published
    // by mistake would show.
    ASSERT_TRUE(make_wav(fixtures.file("other.wav"), "3"));
    const auto page_saying = [&](const std::string& name, const std::string& metadata) {
        std::ofstream(fixtures.file(name + ".json")) << metadata;
        auto bin = std::make_unique<FakeBin>();
        bin->script("yt-dlp",
                    fake_extractor(fixtures.file(name + ".json"), fixtures.file("other.wav")));
        return bin;
    };
    const auto live = page_saying("live", R"({"title": "Radio", "is_live": true})");
    const auto upcoming =
        page_saying("upcoming", R"({"title": "Soon", "live_status": "is_upcoming"})");
    const auto too_long = page_saying("long", R"({"title": "Long mix", "duration": 3700})");

    struct Case {
        std::string fault;
        std::string url;
        std::string path;     // the search path during the load
        std::string status;   // the status must start with this
        std::string console;  // a download failure's console line starts with this
    };
    const std::string refused = "Error: The server refused the song (HTTP ";
    const Case cases[] = {
        {"yt-dlp missing", good.url(), empty.path(),
         "Error: yt-dlp is not installed. Install it with: sudo apt install yt-dlp", ""},
        {"ffmpeg missing", good.url(), extractor_only.path(),
         "Failed to download audio. Check ffmpeg installation: ffmpeg is not installed \u2014 "
         "Install it with: sudo apt install ffmpeg",
         "Download failed: ffmpeg is not installed"},
        {"extractor exits non-zero", good.url(), failing.path() + ":" + real_path,
         "Error: Private video. Sign in if you have access", ""},
        {"extractor prints garbage", good.url(), garbage.path() + ":" + real_path,
         "Error: the extractor's metadata is not valid JSON", ""},
        {"extractor killed", good.url(), killed.path() + ":" + real_path,
         "Error: the extractor was ended by signal 9 (SIGKILL)", ""},
        {"download leaves no file", good.url(), no_file.path() + ":" + real_path,
         "Failed to download audio: the extractor produced no file",
         "Download failed: the extractor produced no file"},
        {"connection dropped mid-download", dropping.url(), real_path,
         "Error: The connection dropped during the download",
         "Download failed: The connection dropped"},
        {"server refuses: 403", forbidden.url(), real_path, refused + "403 Forbidden)", ""},
        {"server refuses: 404", not_found.url(), real_path, refused + "404 Not Found)", ""},
        {"server fails: 500", broken.url(), real_path, refused + "500 Internal Server Error)", ""},
        {"connection refused", "http://127.0.0.1:" + std::to_string(closed_port()) + "/a.wav",
         real_path, "Error: Cannot reach the server (connection refused)", ""},
        {"unknown server name", "http://vantorix-no-such-host.invalid/song.wav", real_path,
         "Error: Cannot reach the server (name ", ""},
        {"live stream", "https://example.invalid/radio", live->path() + ":" + real_path,
         "Error: This page is a live stream; only recorded songs can be loaded", ""},
        {"upcoming live stream", "https://example.invalid/soon", upcoming->path() + ":" + real_path,
         "Error: This page is a live stream; only recorded songs can be loaded", ""},
        {"page says 61 minutes", "https://example.invalid/mix", too_long->path() + ":" + real_path,
         "Error: The song is longer than 60 minutes", ""},
    };

    ASSERT_EQ(load(good.url()), "Ready!");
    const Loaded earlier = loaded();
    ASSERT_EQ(earlier.song_length, 88200u);

    for (const Case& c : cases) {
        const ScopedEnvironment path("PATH", c.path);
        testing::internal::CaptureStdout();
        const std::string status = load(c.url);
        const std::string printed = testing::internal::GetCapturedStdout();
        std::cout << c.fault << " -> " << status << "\n";
        EXPECT_EQ(status.rfind(c.status, 0), 0u) << c.fault << ": " << status;
        if (!c.console.empty()) {
            EXPECT_EQ(printed.rfind(c.console, 0), 0u) << c.fault << ": " << printed;
        }
        const Loaded after = loaded();
        EXPECT_EQ(after.song_length, earlier.song_length) << c.fault;
        EXPECT_EQ(after.duration, earlier.duration) << c.fault;
        EXPECT_EQ(after.title, earlier.title) << c.fault;
        EXPECT_EQ(after.pattern_lists, earlier.pattern_lists) << c.fault;
        EXPECT_TRUE(running_helpers().empty()) << c.fault;
        EXPECT_TRUE(leftovers().empty()) << c.fault;
    }
}

TEST_F(LoadFaults, AnUnwritableTemporaryDirectoryIsNamed) {
    const UnwritableDirectory unwritable;
    const ScopedEnvironment tmpdir("TMPDIR", unwritable.path());
    // A fresh game, so that its engine makes its private directory under this TMPDIR.
    game = nullptr;
    HeadlessGame::SetUp();
    FaultServer good("whole", fixtures.file("song.wav"));
    ASSERT_TRUE(good.ok());
    const std::string status = load(good.url());
    EXPECT_EQ(status.rfind("Error: cannot create a directory in " + unwritable.path(), 0), 0u)
        << status;
}

// The real yt-dlp behind a wrapper that shortens the socket timeout the game passes (30 s) to
// 2 s and yt-dlp's ten retries to two, so a stall fails in seconds rather than minutes; a timeout
// other than 30 fails the load. It stands first on the search path for its lifetime.
class ShortSocketTimeout {
  public:
    ShortSocketTimeout() : real_extractor_(program_on_path("yt-dlp")) {
        bin_.script(
            "yt-dlp",
            "replace=0\n"
            "for arg do\n"
            "  shift\n"
            "  if [ $replace = 1 ]; then\n"
            "    [ \"$arg\" = 30 ] || { echo \"ERROR: socket timeout $arg\" >&2; exit 3; }\n"
            "    set -- \"$@\" 2 --retries 2\n"
            "    replace=0\n"
            "    continue\n"
            "  fi\n"
            "  [ \"$arg\" = --socket-timeout ] && replace=1\n"
            "  set -- \"$@\" \"$arg\"\n"
            "done\n"
            "exec " +
                real_extractor_ + " \"$@\"");
        path_.emplace("PATH", bin_.path() + ":" + std::getenv("PATH"));
    }
    bool found_real_extractor() const { return !real_extractor_.empty(); }

  private:
    std::string real_extractor_;
    FakeBin bin_;
    std::optional<ScopedEnvironment> path_;
};

// A server that takes the connection and never answers ends the load once the socket timeout
// the game passes has run out.
TEST_F(LoadFaults, AServerThatNeverAnswersEndsTheLoadAfterTheSocketTimeout) {
    const ShortSocketTimeout wrapper;
    ASSERT_TRUE(wrapper.found_real_extractor());
    FaultServer silent("hang", fixtures.file("song.wav"));
    ASSERT_TRUE(silent.ok());
    const auto started = std::chrono::steady_clock::now();
    const std::string status = load(silent.url());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status, "Error: The server stopped answering (timed out)");
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_TRUE(running_helpers().empty());
}

// A transfer that stops mid-file fails once the socket timeout has run out on every retry; one
// that keeps trickling in for longer than the timeout is never cut.
TEST_F(LoadFaults, AStallMidTransferFailsAndATransferThatKeepsProgressingLoads) {
    const ShortSocketTimeout wrapper;
    ASSERT_TRUE(wrapper.found_real_extractor());
    FaultServer stalling("stall", fixtures.file("song.wav"));
    FaultServer trickling("trickle", fixtures.file("song.wav"));
    ASSERT_TRUE(stalling.ok() && trickling.ok());

    const std::string stalled = load(stalling.url());
    EXPECT_EQ(stalled, "Error: The server stopped answering (timed out)");
    EXPECT_TRUE(running_helpers().empty());
    EXPECT_TRUE(leftovers().empty());

    const auto started = std::chrono::steady_clock::now();
    const std::string trickled = load(trickling.url());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(trickled, "Ready!");
}

// A page resolved and then left, its load cancelled before the download took the page's run
// over: the run, still downloading, ends, and its files go with the load.
TEST_F(LoadFaults, APageResolvedButNeverDownloadedLeavesNothingWhenItsLoadEnds) {
    FaultServer slow("slow", fixtures.file("song.wav"), 20'000);
    ASSERT_TRUE(slow.ok());
    LoadControl control;
    const ResolveResult resolved = game->audio->extract_url_info(slow.url(), &control);
    ASSERT_TRUE(std::holds_alternative<SongDescriptor>(resolved));
    ASSERT_TRUE(control.resolved_page);
    ASSERT_FALSE(running_helpers().empty()) << "the page's run goes on into its download";
    control.cancelled = true;
    control.resolved_page.reset();
    EXPECT_TRUE(running_helpers().empty());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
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

}  // namespace
