// A page's one run of yt-dlp, against stand-in scripts: the metadata arrives before the download
// ends, refused metadata ends the run at once, and a cancel or the resolve deadline ends a run
// that is still going.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/programs/media_extractor.h"
#include "support/scratch_directory.h"

namespace {

using Clock = std::chrono::steady_clock;
using media_extractor::FailureKind;

constexpr const char* PAGE = "https://example.invalid/song";

// A stand-in for yt-dlp whose body is `script`, run in a directory of its own.
class StandIn {
  public:
    explicit StandIn(const std::string& script) {
        const std::string path = directory_.file("yt-dlp");
        // The stream is a temporary and closes at the end of this statement. The script is
        // therefore complete, and no longer open for writing, before it is run; Linux refuses to
        // execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        // A file made by ofstream has no execute permission, and without it the run could not
        // start the script.
        chmod(path.c_str(), 0755);
        // The script stays outside the working directory, so what lies there comes from the run
        // and the script cannot be mistaken for the download.
        std::filesystem::create_directory(directory_.file("work"));
        settings.program = path;
        settings.working_directory = directory_.file("work");
    }

    // Open to the tests, which set the stop flag or the resolve deadline here before they build a
    // PageDownload from it.
    media_extractor::Settings settings;

  private:
    // Holds both the script and the working directory. The tests declare the StandIn before the
    // run, so the run is destroyed first, while its directory is still there.
    ScratchDirectory directory_;
};

// Measured on the steady clock, so a change of the system time during a test cannot upset the
// limits.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Cancels a run while no one waits for it: the run ends by itself.
void expect_cancel_ends_it_unwatched(media_extractor::PageDownload& run,
                                     std::atomic<bool>& cancel) {
    cancel = true;
    // Nothing calls the run during this half second, so whatever ends it has to happen on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The clock starts only after the wait. If the cancel were noticed only inside finish(),
    // ending the child would fall into the measured time.
    const auto start = Clock::now();
    EXPECT_EQ(run.finish().failure->kind, FailureKind::stopped);
    EXPECT_LT(seconds_since(start), 0.1) << "the run was still going";
}

TEST(PageDownload, TheMetadataArrivesBeforeTheDownloadEnds) {
    // The metadata is not the first line, so the notice before it has to be passed over. The pause
    // of a second parts the metadata from the download, which is what the timing below relies on.
    StandIn page(
        "echo '[generic] song: Downloading webpage'\n"
        "echo '{\"title\": \"Song\", \"duration\": 3, \"protocol\": \"https\"}'\n"
        "sleep 1\n"
        "echo 'vantorix-progress 5 10 NA'\n"
        "echo 'vantorix-progress 10 10 NA'\n"
        "echo data > download.ogg");
    media_extractor::PageDownload run(PAGE, page.settings);
    const auto start = Clock::now();
    const media_extractor::ResolveOutcome resolved = run.metadata();
    ASSERT_TRUE(resolved.metadata) << resolved.failure.text;
    // The script sleeps for 1 second after its metadata, so a metadata() that waited for the end
    // could not return within 0.9.
    EXPECT_LT(seconds_since(start), 0.9) << "the resolve waited for the download";
    EXPECT_EQ(resolved.metadata->title, "Song");

    std::vector<std::int64_t> reported;
    const media_extractor::DownloadOutcome downloaded =
        run.finish([&](const media_extractor::DownloadProgress& progress) {
            reported.push_back(progress.downloaded);
        });
    ASSERT_FALSE(downloaded.failure) << downloaded.failure->text;
    EXPECT_EQ(std::filesystem::path(downloaded.file).filename(), "download.ogg");
    // Only the last report is checked, the full 10 of 10; whether the 5 before it was reported is
    // left open.
    EXPECT_EQ(reported.back(), 10);
}

// The reason for the refusal is given twice: metadata() returns it, and finish() has to repeat the
// same kind, not report that the child was ended. An estimated size is enough to refuse a page, as
// the 60000000 row shows, and a progress line where the metadata should be counts as bad metadata.
TEST(PageDownload, RefusedMetadataEndsTheRunAtOnce) {
    struct Case {
        const char* name;
        std::string output;
        FailureKind kind;
    };
    const Case cases[] = {
        {"live", "echo '{\"is_live\": true}'", FailureKind::live_stream},
        {"not over the web", "echo '{\"protocol\": \"rtsp\"}'", FailureKind::no_web_format},
        {"too large", "echo '{\"filesize_approx\": 60000000}'", FailureKind::too_large},
        {"not JSON", "echo 'junk'", FailureKind::bad_metadata},
        {"download before the metadata", "echo 'vantorix-progress 1 NA NA'",
         FailureKind::bad_metadata},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The download would take a minute: only the refusal ends it early.
        StandIn page(c.output + "\nsleep 60");
        // Taken before the run is built, so the limit of 5 seconds covers its start, the refusal
        // and the end of the child, which would otherwise sleep for 60.
        const auto start = Clock::now();
        media_extractor::PageDownload run(PAGE, page.settings);
        const media_extractor::ResolveOutcome resolved = run.metadata();
        EXPECT_FALSE(resolved.metadata);
        EXPECT_EQ(resolved.failure.kind, c.kind) << resolved.failure.text;
        const media_extractor::DownloadOutcome downloaded = run.finish();
        ASSERT_TRUE(downloaded.failure);
        EXPECT_EQ(downloaded.failure->kind, c.kind);
        EXPECT_LT(seconds_since(start), 5.0);
    }
}

TEST(PageDownload, CancelAndTheResolveDeadlineEndARunStillGoing) {
    {
        // Cancelled mid-download, while the game waits for its end.
        StandIn page("echo '{\"title\": \"T\"}'\nsleep 60");
        std::atomic<bool> cancel{false};
        page.settings.stop = &cancel;
        media_extractor::PageDownload run(PAGE, page.settings);
        // Waiting for the metadata first puts the cancel in the download phase and not in the
        // resolve.
        ASSERT_TRUE(run.metadata().metadata);
        // The cancel has to come from another thread, as this one is blocked in finish() when the
        // flag is set.
        std::thread player([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel = true;
        });
        const auto start = Clock::now();
        const media_extractor::DownloadOutcome downloaded = run.finish();
        // Joined before the assertions: ASSERT_TRUE returns from the test when it fails, and
        // destroying a thread that is still joinable ends the whole program.
        player.join();
        ASSERT_TRUE(downloaded.failure);
        EXPECT_EQ(downloaded.failure->kind, FailureKind::stopped);
        // The flag is set about 0.2 seconds in, which leaves about one second for the run to
        // notice it and end the child.
        EXPECT_LT(seconds_since(start), 1.2);
    }
    {
        // Cancelled while no one waits: the run ends by itself.
        StandIn page("echo '{\"title\": \"T\"}'\nsleep 60");
        std::atomic<bool> cancel{false};
        page.settings.stop = &cancel;
        media_extractor::PageDownload run(PAGE, page.settings);
        ASSERT_TRUE(run.metadata().metadata);
        expect_cancel_ends_it_unwatched(run, cancel);
    }
    {
        // Prints no metadata at all, so only the resolve deadline, shortened here to 300
        // milliseconds, can end the run before the minute is over.
        StandIn page("sleep 60");
        page.settings.resolve_time_limit = std::chrono::milliseconds(300);
        const auto start = Clock::now();
        media_extractor::PageDownload run(PAGE, page.settings);
        const media_extractor::ResolveOutcome resolved = run.metadata();
        EXPECT_EQ(resolved.failure.kind, FailureKind::took_too_long);
        EXPECT_EQ(run.finish().failure->kind, FailureKind::took_too_long);
        EXPECT_LT(seconds_since(start), 1.5);
    }
}

// A stand-in that reads its page from standard input, as yt-dlp does from "--batch-file -" (whose
// prompt it prints first), and names that page and its last two arguments in the title.
constexpr const char* STANDBY_STAND_IN =
    "for argument; do before_last=$last; last=$argument; done\n"
    "echo 'Reading URLs from STDIN - EOF (Ctrl+D) to end:' >&2\n"
    "read page\n"
    "echo \"{\\\"title\\\": \\\"$page $before_last $last\\\"}\"\n"
    "echo data > download.ogg";

TEST(PageDownload, AStandbyRunDownloadsThePageItIsGivenLater) {
    StandIn page(STANDBY_STAND_IN);
    // Built without a page, the run starts its program at once and leaves it waiting for an
    // address; start() hands that over later.
    media_extractor::PageDownload run(page.settings);
    // Gives the script time to start and block on its read, so the check below sees a child that
    // is really waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(run.awaits_page());
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(run.start(PAGE, &cancel));
    // A run takes one page only. The refused second call must not disturb the first, whose
    // metadata and file are still expected below.
    EXPECT_FALSE(run.start(PAGE, &cancel)) << "a second page";
    EXPECT_FALSE(run.awaits_page());
    const media_extractor::ResolveOutcome resolved = run.metadata();
    ASSERT_TRUE(resolved.metadata) << resolved.failure.text;
    // The script keeps the last two arguments it was given, so the title shows that the command
    // line ended in "--batch-file -" and that the page came through standard input.
    EXPECT_EQ(resolved.metadata->title, std::string(PAGE) + " --batch-file -");
    const media_extractor::DownloadOutcome downloaded = run.finish();
    ASSERT_FALSE(downloaded.failure) << downloaded.failure->text;
    EXPECT_EQ(std::filesystem::path(downloaded.file).filename(), "download.ogg");
}

// The address is handed over as a line of a list, so a line break would turn one address into two,
// and blanks or a comment sign could change it. Bytes outside ASCII, an address that is not for
// the web and one of 5024 characters are refused as well.
TEST(PageDownload, AStandbyRunRefusesAddressesItsListWouldAlter) {
    StandIn page(STANDBY_STAND_IN);
    media_extractor::PageDownload run(page.settings);
    for (const std::string& address : std::vector<std::string>{
             "https://example.invalid/a b", "https://example.invalid/a #comment",
             "https://example.invalid/a\nhttps://example.invalid/b",
             "https://example.invalid/\xc3\xa9", "https://example.invalid/a\t",
             "ftp://example.invalid/song", "https://example.invalid/" + std::string(5000, 'a')}) {
        EXPECT_FALSE(run.start(address, nullptr)) << address;
        // A refusal does not use up the run: it still waits, and the good page after the loop is
        // downloaded as usual.
        EXPECT_TRUE(run.awaits_page()) << address;
    }
    ASSERT_TRUE(run.start(PAGE, nullptr));
    EXPECT_TRUE(run.metadata().metadata);
}

TEST(PageDownload, AStandbyRunStopsOnTheFlagItIsGivenAndSaysWhyItFailed) {
    {
        StandIn page("read page\necho '{\"title\": \"T\"}'\nsleep 60");
        // Stays false throughout, so the run can only end early through the flag given to start(),
        // which has to take the place of the one in the settings.
        std::atomic<bool> unused{false};
        page.settings.stop = &unused;
        media_extractor::PageDownload run(page.settings);
        std::atomic<bool> cancel{false};
        ASSERT_TRUE(run.start(PAGE, &cancel));
        ASSERT_TRUE(run.metadata().metadata);
        expect_cancel_ends_it_unwatched(run, cancel);
    }
    {
        // Its prompt for the address is not the failure's text; without other words, its
        // status is.
        StandIn page(
            "echo 'Reading URLs from STDIN - EOF (Ctrl+D) to end:' >&2\nread page\nexit 3");
        media_extractor::PageDownload run(page.settings);
        ASSERT_TRUE(run.start(PAGE, nullptr));
        const media_extractor::ResolveOutcome resolved = run.metadata();
        ASSERT_FALSE(resolved.metadata);
        // Only the absence of the prompt is checked; the exact words for exit status 3 are left
        // open.
        EXPECT_EQ(resolved.failure.text.find("Reading URLs"), std::string::npos)
            << resolved.failure.text;
    }
    {
        // A run that ended before its page came takes none.
        StandIn page("exit 2");
        media_extractor::PageDownload run(page.settings);
        const auto start = Clock::now();
        // The child ends at a moment the test cannot know, so it polls, for at most 5 seconds. The
        // check after the loop tells a run that noticed the end from one where the time ran out.
        while (run.awaits_page() && seconds_since(start) < 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(run.awaits_page());
        EXPECT_FALSE(run.start(PAGE, nullptr));
    }
}

}  // namespace
