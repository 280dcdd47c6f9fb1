// What the game tells the player of a failed load: the error records of the extractor's and the
// converter's failures with their hints, and when a short song is a page's preview.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "audio/acquire.h"
#include "platform/programs/media_extractor.h"
#include "platform/text/unicode.h"

namespace {

using media_extractor::FailureKind;
using std::chrono::sys_days;
using namespace std::chrono_literals;

// The texts the player reads for each kind of failure.
TEST(ExtractorError, EachKindHasItsCauseAndWords) {
    // One row: the failure kind and the tool output handed to extractor_error, then the cause and
    // the exact error expected back. The text is empty for kinds whose wording is fixed and owes
    // nothing to the output.
    struct Case {
        FailureKind kind;
        std::string text;
        FailureCause cause;
        std::string error;
    };
    const Case cases[] = {
        {FailureKind::not_installed, "", FailureCause::ExtractorMissing,
         "yt-dlp is not installed. Install it with: sudo apt install yt-dlp"},
        {FailureKind::stopped, "", FailureCause::Cancelled, "Loading cancelled"},
        {FailureKind::timed_out, "", FailureCause::TimedOut,
         "The server stopped answering (timed out)"},
        {FailureKind::connection_dropped, "", FailureCause::ConnectionDropped,
         "The connection dropped during the download"},
        {FailureKind::too_large, "", FailureCause::TooLarge, "The song is larger than 50 MiB"},
        {FailureKind::live_stream, "", FailureCause::LiveStream,
         "This page is a live stream; only recorded songs can be loaded"},
        {FailureKind::other, "ERROR: [fake] id: Private video\x1b[0m\u202e",
         FailureCause::Extractor, "Private video[0m"},
        {FailureKind::unsupported_address,
         "ERROR: [generic] None: '-' is not a valid URL. Set --default-search \"ytsearch\"",
         FailureCause::UnsupportedAddress, "'-' is not a valid URL."},
        {FailureKind::unsupported_address,
         "ERROR: [generic] None: Unable to download webpage: <urlopen error file:// URLs are "
         "explicitly disabled in yt-dlp for security reasons. Use --enable-file-urls to enable "
         "at your own risk.> (caused by URLError('file:// URLs are explicitly disabled'))",
         FailureCause::UnsupportedAddress,
         "file:// URLs are explicitly disabled in yt-dlp for security reasons."},
    };
    for (const Case& c : cases) {
        // The kind is given directly, so the table tests the wording apart from classify_failure.
        // With no release there is no age to judge, which is why every hint below must be empty.
        const ErrorRecord record =
            extractor_error({c.kind, c.text}, "http://127.0.0.1/a", std::nullopt, sys_days{});
        EXPECT_EQ(record.cause, c.cause) << c.text;
        EXPECT_EQ(record.error, c.error) << c.text;
        EXPECT_EQ(record.hint, "");
    }
    // From here the raw output passes through classify_failure first, so the two functions have to
    // agree: the status 403 and its reason must survive from the tool's line into the player's
    // sentence.
    media_extractor::Failure refused = media_extractor::classify_failure(
        "ERROR: unable to download video data: HTTP Error 403: Forbidden");
    EXPECT_EQ(extractor_error(refused, "http://x/a", std::nullopt, sys_days{}).error,
              "The server refused the song (HTTP 403 Forbidden)");
    // The reason is taken from inside the angle brackets, without the errno number, and in lower
    // case.
    media_extractor::Failure unreachable =
        media_extractor::classify_failure("ERROR: <urlopen error [Errno 111] Connection refused>");
    EXPECT_EQ(extractor_error(unreachable, "http://x/a", std::nullopt, sys_days{}).error,
              "Cannot reach the server (connection refused)");
    // A line of 500 characters must come back as exactly 100, so cutting too much fails as well as
    // cutting too little.
    const std::string long_line = "ERROR: " + std::string(500, 'x');
    EXPECT_EQ(
        unicode::length(
            extractor_error({FailureKind::other, long_line}, "", std::nullopt, sys_days{}).error),
        100u);
}

// A YouTube failure that an outdated extractor could cause says so when the extractor is more
// than about six months old; network trouble, other sites and a current extractor do not.
TEST(ExtractorError, TooOldForYouTubeHint) {
    using std::chrono::year;
    // A fixed day keeps the ages independent of the clock: the old release is more than three
    // years behind it, the recent one 45 days.
    const sys_days today = year(2026) / 12 / 16;
    const media_extractor::Release old_release{"2023.03.04", year(2023) / 3 / 4};
    const media_extractor::Release recent_release{"2026.11.01", year(2026) / 11 / 1};
    const media_extractor::Failure refused{FailureKind::http_status, "HTTP Error 403: Forbidden"};
    const media_extractor::Failure own{FailureKind::other, "ERROR: [youtube] x: Sign in"};
    const media_extractor::Failure offline{FailureKind::unreachable, "Network is unreachable"};
    // The hint field says whether the age hint is expected. The name labels a failed row and also
    // picks out the "recent" row in the last check of the loop.
    struct Case {
        const char* name;
        media_extractor::Failure failure;
        const char* url;
        media_extractor::Release release;
        bool hint;
    };
    // The last two addresses guard the host match: "notyoutube.com" ends in "youtube.com" without
    // being a subdomain of it, and the other has the name only in its path. The music row shows
    // that a real subdomain does count.
    const Case cases[] = {
        {"refused, old", refused, "https://www.youtube.com/watch?v=x", old_release, true},
        {"own failure, old", own, "https://youtu.be/x", old_release, true},
        {"music, old", own, "https://music.youtube.com/watch?v=x", old_release, true},
        {"recent", own, "https://www.youtube.com/watch?v=x", recent_release, false},
        {"offline", offline, "https://www.youtube.com/watch?v=x", old_release, false},
        {"other site", own, "https://soundcloud.com/a/b", old_release, false},
        {"look-alike host", own, "https://notyoutube.com/watch?v=x", old_release, false},
        {"youtube in the path", own, "https://example.com/youtube.com/x", old_release, false},
    };
    for (const Case& c : cases) {
        const ErrorRecord record = extractor_error(c.failure, c.url, c.release, today);
        if (c.hint) {
            // The version in brackets is the release's own text, so this sentence holds only while
            // every row with a hint uses old_release.
            EXPECT_EQ(record.hint,
                      "This yt-dlp (2023.03.04) is too old for YouTube. Debian 12: sudo apt "
                      "install -t bookworm-backports yt-dlp; elsewhere: pipx install yt-dlp")
                << c.name;
        } else {
            EXPECT_EQ(record.hint, "") << c.name;
        }
        // This function is not given the release, so it cannot tell old from recent. It must
        // answer true for the "recent" row too, although that row ends without a hint; in every
        // other row the two answers agree.
        EXPECT_EQ(wants_extractor_release(c.failure, c.url),
                  c.hint || std::string(c.name) == "recent")
            << c.name;
    }
}

TEST(ConverterError, NamesFfmpegOnlyWhenItIsMissing) {
    using audio_converter::FailureKind;
    const ErrorRecord missing = converter_error({FailureKind::not_installed, "ffmpeg: ENOENT"});
    EXPECT_EQ(missing.cause, FailureCause::FfmpegMissing);
    EXPECT_EQ(missing.hint, "Install it with: sudo apt install ffmpeg");
    // The error is matched only in part below, so the wording around ffmpeg's reason may change
    // without failing the test.
    const ErrorRecord unreadable =
        converter_error({FailureKind::unreadable,
                         "file:/tmp/x/download.wav: Invalid data found when processing "
                         "input"});
    EXPECT_EQ(unreadable.cause, FailureCause::Undecodable);
    EXPECT_NE(unreadable.error.find("Invalid data found"), std::string::npos);
    // The converter's too_large becomes TooLong, whereas the extractor's kind of the same name
    // becomes TooLarge.
    EXPECT_EQ(converter_error({FailureKind::too_large, ""}).cause, FailureCause::TooLong);
    EXPECT_EQ(converter_error({FailureKind::stopped, ""}).cause, FailureCause::Cancelled);
}

// ffmpeg or ffprobe past its memory limit: the page's song, or the player's file, is too large
// to read.
TEST(TooLargeToRead, NamesThePageOrTheFile) {
    // Without the own_file argument the converter's failure is worded for a page's song.
    const ErrorRecord page_song =
        converter_error({audio_converter::FailureKind::too_much_memory, "MemoryError"});
    EXPECT_EQ(page_song.error, "The page is too large to read");
    const ErrorRecord own_file = converter_error(
        {audio_converter::FailureKind::too_much_memory, "MemoryError"}, /*own_file=*/true);
    EXPECT_EQ(own_file.error, "The file is too large to read");
    // A failed probe is worded for a file without any flag, and the path passed in does not appear
    // in the message.
    const ErrorRecord probed =
        probe_error({audio_probe::FailureKind::too_much_memory, "MemoryError"}, "/music/a.flac");
    EXPECT_EQ(probed.error, "The file is too large to read");
    // Only the wording differs between the three; cause and hint must be the same whichever
    // program ran out of memory.
    for (const ErrorRecord& record : {page_song, own_file, probed}) {
        EXPECT_EQ(record.cause, FailureCause::TooLargeToRead);
        EXPECT_EQ(record.hint, "");
    }
}

TEST(IsPreview, AShortSongFromALongPage) {
    // 30 seconds of a 213-second page is a preview.
    EXPECT_TRUE(is_preview(30.0, MetadataNumber{213, true}));
    // Five seconds more is not, though 35 is still only about a sixth of 213, so the song's own
    // length matters as well as its share of the page's.
    EXPECT_FALSE(is_preview(35.0, MetadataNumber{213, true}));
    // Here the song is just as short, but it is half of the 60 seconds stated.
    EXPECT_FALSE(is_preview(30.0, MetadataNumber{60, true}));
    // With no stated length there is nothing to compare with, so a short song is taken as whole.
    EXPECT_FALSE(is_preview(30.0, std::nullopt));
    EXPECT_FALSE(is_preview(213.0, MetadataNumber{213, true}));
}

}  // namespace
