// What the game reads from yt-dlp's output besides the metadata, and what it tells the player:
// progress lines, the kind of each failure from yt-dlp's real messages (yt-dlp 2023.03.04, as
// captured against the loopback server and with the network cut), its release date, and the
// error records with their hints.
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

TEST(ProgressLine, ReadsTheGamesTemplateAndNothingElse) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> downloaded;  // absent: not a progress line
        std::optional<std::int64_t> total;
    };
    const Case cases[] = {
        {"vantorix-progress 1024 3528044 NA", 1024, 3528044},
        {"vantorix-progress 3528044 3528044 NA", 3528044, 3528044},
        {"vantorix-progress 1024 NA NA", 1024, std::nullopt},
        {"vantorix-progress 3072 NA 287264.0", 3072, 287264},
        {"vantorix-progress 3072 NA 287264.75", 3072, 287264},
        {"vantorix-progress NA NA NA", std::nullopt, std::nullopt},
        {"vantorix-progress 1024 3528044", std::nullopt, std::nullopt},
        {"vantorix-progress 1024 3528044 NA extra", std::nullopt, std::nullopt},
        {"vantorix-progress -5 100 NA", std::nullopt, std::nullopt},
        {"vantorix-progress nan 100 NA", std::nullopt, std::nullopt},
        {"vantorix-progress 1e300 NA NA", std::nullopt, std::nullopt},
        {"vantorix-progress 12abc NA NA", std::nullopt, std::nullopt},
        {"vantorix-progress  1024 NA NA", std::nullopt, std::nullopt},
        {"[download]  42.0% of 3.36MiB at 1.2MiB/s ETA 00:02", std::nullopt, std::nullopt},
        {"title vantorix-progress 1 2 3", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto progress = media_extractor::parse_progress_line(c.line);
        ASSERT_EQ(progress.has_value(), c.downloaded.has_value()) << c.line;
        if (progress) {
            EXPECT_EQ(progress->downloaded, *c.downloaded) << c.line;
            EXPECT_EQ(progress->total, c.total) << c.line;
        }
    }
}

TEST(ClassifyFailure, SortsYtDlpsOwnMessages) {
    struct Case {
        const char* text;
        FailureKind kind;
        int http_status;
        const char* reason;
    };
    const Case cases[] = {
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] "
         "Connection refused> (caused by URLError(ConnectionRefusedError(111, 'Connection "
         "refused')))",
         FailureKind::unreachable, 0, "connection refused"},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or "
         "service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))",
         FailureKind::unreachable, 0, "name not found"},
        {"ERROR: [youtube] dQw4w9WgXcQ: Unable to download API page: <urlopen error [Errno -3] "
         "Temporary failure in name resolution> (caused by URLError(gaierror(-3, 'Temporary "
         "failure in name resolution')))",
         FailureKind::unreachable, 0, "name lookup failed"},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 101] Network "
         "is unreachable> (caused by URLError(OSError(101, 'Network is unreachable')))",
         FailureKind::unreachable, 0, "network unreachable"},
        {"ERROR: [generic] None: Unable to download webpage: timed out (caused by "
         "TimeoutError('timed out'))",
         FailureKind::timed_out, 0, ""},
        {"ERROR: [download] Got error: timed out. Giving up after 10 retries",
         FailureKind::timed_out, 0, ""},
        {"ERROR: [download] Got error: Downloaded 882011 bytes, expected 3528044 bytes. Giving up "
         "after 10 retries",
         FailureKind::connection_dropped, 0, ""},
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 403: Forbidden (caused by "
         "<HTTPError 403: 'Forbidden'>)",
         FailureKind::http_status, 403, ""},
        {"ERROR: unable to download video data: HTTP Error 500: Internal Server Error",
         FailureKind::http_status, 500, ""},
        {"ERROR: [generic] None: 'not a url' is not a valid URL. Set --default-search "
         "\"ytsearch\" (or run  yt-dlp \"ytsearch:not a url\" ) to search YouTube",
         FailureKind::unsupported_address, 0, ""},
        {"ERROR: Unsupported URL: http://127.0.0.1:39011/page.html",
         FailureKind::unsupported_address, 0, ""},
        {"ERROR: unable to write data: [Errno 27] File too large", FailureKind::too_large, 0, ""},
        {"ERROR: [fake] Private video. Sign in if you have access", FailureKind::other, 0, ""},
        {"ERROR: HTTP Error 99: nonsense", FailureKind::other, 0, ""},
    };
    for (const Case& c : cases) {
        const media_extractor::Failure failure = media_extractor::classify_failure(c.text);
        EXPECT_EQ(failure.kind, c.kind) << c.text;
        EXPECT_EQ(failure.http_status, c.http_status) << c.text;
        EXPECT_EQ(failure.reason, c.reason) << c.text;
        EXPECT_EQ(failure.text, c.text);
    }
}

TEST(ParseRelease, ReadsTheDateOfTheVersion) {
    using std::chrono::year;
    const sys_days march_4_2023 = year(2023) / 3 / 4;
    struct Case {
        const char* output;
        std::optional<sys_days> date;
        const char* version;
    };
    const Case cases[] = {
        {"2023.03.04\n", march_4_2023, "2023.03.04"},
        {"2023.03.04.1\n", march_4_2023, "2023.03.04.1"},
        {"2023.02.30\n", std::nullopt, ""},
        {"23.03.04\n", std::nullopt, ""},
        {"2023-03-04\n", std::nullopt, ""},
        {"yt-dlp 2023.03.04\n", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto release = media_extractor::parse_release(c.output);
        ASSERT_EQ(release.has_value(), c.date.has_value()) << c.output;
        if (release) {
            EXPECT_EQ(release->date, *c.date) << c.output;
            EXPECT_EQ(release->version, c.version);
        }
    }
}

// The texts the player reads for each kind of failure.
TEST(ExtractorError, EachKindHasItsCauseAndWords) {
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
        const ErrorRecord record =
            extractor_error({c.kind, c.text}, "http://127.0.0.1/a", std::nullopt, sys_days{});
        EXPECT_EQ(record.cause, c.cause) << c.text;
        EXPECT_EQ(record.error, c.error) << c.text;
        EXPECT_EQ(record.hint, "");
    }
    media_extractor::Failure refused = media_extractor::classify_failure(
        "ERROR: unable to download video data: HTTP Error 403: Forbidden");
    EXPECT_EQ(extractor_error(refused, "http://x/a", std::nullopt, sys_days{}).error,
              "The server refused the song (HTTP 403 Forbidden)");
    media_extractor::Failure unreachable =
        media_extractor::classify_failure("ERROR: <urlopen error [Errno 111] Connection refused>");
    EXPECT_EQ(extractor_error(unreachable, "http://x/a", std::nullopt, sys_days{}).error,
              "Cannot reach the server (connection refused)");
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
    const sys_days today = year(2026) / 12 / 16;
    const media_extractor::Release old_release{"2023.03.04", year(2023) / 3 / 4};
    const media_extractor::Release recent_release{"2026.11.01", year(2026) / 11 / 1};
    const media_extractor::Failure refused{FailureKind::http_status, "HTTP Error 403: Forbidden"};
    const media_extractor::Failure own{FailureKind::other, "ERROR: [youtube] x: Sign in"};
    const media_extractor::Failure offline{FailureKind::unreachable, "Network is unreachable"};
    struct Case {
        const char* name;
        media_extractor::Failure failure;
        const char* url;
        media_extractor::Release release;
        bool hint;
    };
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
            EXPECT_EQ(record.hint,
                      "This yt-dlp (2023.03.04) is too old for YouTube. Debian 12: sudo apt "
                      "install -t bookworm-backports yt-dlp; elsewhere: pipx install yt-dlp")
                << c.name;
        } else {
            EXPECT_EQ(record.hint, "") << c.name;
        }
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
    const ErrorRecord unreadable =
        converter_error({FailureKind::unreadable,
                         "file:/tmp/x/download.wav: Invalid data found when processing "
                         "input"});
    EXPECT_EQ(unreadable.cause, FailureCause::Undecodable);
    EXPECT_NE(unreadable.error.find("Invalid data found"), std::string::npos);
    EXPECT_EQ(converter_error({FailureKind::too_large, ""}).cause, FailureCause::TooLong);
    EXPECT_EQ(converter_error({FailureKind::stopped, ""}).cause, FailureCause::Cancelled);
}

TEST(IsPreview, AShortSongFromALongPage) {
    EXPECT_TRUE(is_preview(30.0, ExtractorNumber{213, true}));
    EXPECT_FALSE(is_preview(35.0, ExtractorNumber{213, true}));
    EXPECT_FALSE(is_preview(30.0, ExtractorNumber{60, true}));
    EXPECT_FALSE(is_preview(30.0, std::nullopt));
    EXPECT_FALSE(is_preview(213.0, ExtractorNumber{213, true}));
}

}  // namespace
