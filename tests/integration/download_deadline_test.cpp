// A download that keeps receiving a few bytes a second, against the real yt-dlp: the socket
// timeout never fires, and the deadline that follows the song's stated size ends it with the
// deadline's text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "audio/acquire.h"
#include "platform/programs/media_extractor.h"
#include "support/fault_fixtures.h"
#include "support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using namespace fault_test;

TEST(DownloadDeadline, ATricklingDownloadIsEndedByTheDeadlineOfItsStatedSize) {
    ScratchDirectory fixtures;
    ASSERT_TRUE(fixtures.ok());
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "1"));
    const auto size =
        static_cast<std::int64_t>(std::filesystem::file_size(fixtures.file("song.wav")));
    // 2,000 bytes a second, in tenths of a second (yt-dlp reads blocks of 1 KiB, so it sees
    // them arrive): the song would take 44 s.
    FaultServer trickle("slow", fixtures.file("song.wav"), 2000);
    ASSERT_TRUE(trickle.ok());

    media_extractor::Settings settings;
    settings.working_directory = fixtures.path().string();
    // The game's rate for the stated size, on a base shortened from a minute to a few seconds
    // (yt-dlp's start and its own resolve).
    settings.download_time_limit = media_extractor::download_time_limit(size, 5s);
    ASSERT_LT(settings.download_time_limit, 10s);
    std::atomic<std::int64_t> received{0};
    const auto started = std::chrono::steady_clock::now();
    const media_extractor::DownloadOutcome outcome = media_extractor::download(
        trickle.url(), settings, [&received](const media_extractor::DownloadProgress& progress) {
            received = progress.downloaded;
        });

    EXPECT_GE(std::chrono::steady_clock::now() - started, settings.download_time_limit);
    EXPECT_GT(received.load(), 0) << "the transfer was under way when the deadline came";
    EXPECT_LT(received.load(), size);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, media_extractor::FailureKind::took_too_long);
    EXPECT_EQ(extractor_error(*outcome.failure, trickle.url(), std::nullopt, {}).error,
              "The server took too long to answer");
    EXPECT_TRUE(running_helpers().empty());
}

}  // namespace
