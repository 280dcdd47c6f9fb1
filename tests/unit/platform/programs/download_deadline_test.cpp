// The download's deadline: the size a page states, read from yt-dlp's metadata, and the time a
// download of that size is given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/programs/media_extractor.h"

namespace {

using namespace std::chrono_literals;

TEST(StatedSize, IsTheExactSizeElseTheEstimateElseAbsent) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {R"({"filesize": 3528044})", 3528044},
        {R"({"filesize_approx": 4000000.7})", 4000000},
        {R"({"filesize": 3528044, "filesize_approx": 9999999})", 3528044},
        {R"({"filesize": null, "filesize_approx": 9999999})", 9999999},
        {R"({"filesize": "3528044"})", std::nullopt},
        {R"({"filesize": 0})", std::nullopt},
        {R"({"filesize": -5, "filesize_approx": -1})", std::nullopt},
        {R"({"filesize": 1e300})", std::nullopt},
        {R"({"title": "no size"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(c.json);
        ASSERT_TRUE(outcome.metadata) << c.json;
        EXPECT_EQ(outcome.metadata->stated_bytes, c.bytes) << c.json;
    }
}

TEST(DownloadTimeLimit, FollowsTheStatedSizeUpToTheSizeCap) {
    using media_extractor::download_time_limit;
    using media_extractor::DOWNLOAD_TIME_LIMIT;
    struct Case {
        const char* name;
        std::optional<std::int64_t> stated_bytes;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        // A minute for the resolve, then 64 KiB a second.
        {"4 MiB", 4 << 20, 60s + 64s},
        {"one byte", 1, 60s},
        {"no size", std::nullopt, DOWNLOAD_TIME_LIMIT},
        {"no bytes", 0, DOWNLOAD_TIME_LIMIT},
        {"the cap", media_extractor::MAX_DOWNLOAD_BYTES, DOWNLOAD_TIME_LIMIT},
        {"past the cap", std::int64_t{1} << 40, DOWNLOAD_TIME_LIMIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_time_limit(c.stated_bytes), c.limit) << c.name;
    }
    EXPECT_EQ(DOWNLOAD_TIME_LIMIT, 60s + 800s);
    // The base and the rate are the caller's, so a test can shorten them.
    EXPECT_EQ(download_time_limit(4000, 2s, 1000), 6s);
}

}  // namespace
