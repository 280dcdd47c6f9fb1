// yt-dlp's output as the game reads it: the metadata JSON (live pages, what is no object,
// deep nesting), progress lines, the kind of each failure from yt-dlp's real messages (yt-dlp
// 2023.03.04, as captured against the loopback server and with the network cut), its release
// date, and the failure text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/programs/media_extractor.h"

namespace {

using media_extractor::FailureKind;
using std::chrono::sys_days;

// A line counts only if it starts with the prefix and has exactly three fields, each set off by
// one space: bytes downloaded, total, and an estimate that stands in when the total is NA. For
// "3072 NA 287264.75" the result is 3072 of 287264, the fraction dropped. A downloaded figure that
// is NA, negative, not a number or too large for 64 bits rejects the whole line.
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
        // Presence is compared before either optional is dereferenced below. A mismatch ends the
        // test here, so the rows after it are not run.
        ASSERT_EQ(progress.has_value(), c.downloaded.has_value()) << c.line;
        if (progress) {
            EXPECT_EQ(progress->downloaded, *c.downloaded) << c.line;
            // Both sides are optionals, so an unknown total has to come back absent; a zero would
            // fail.
            EXPECT_EQ(progress->total, c.total) << c.line;
        }
    }
}

// Many messages share the opening "Unable to download webpage", so the kind has to come from the
// words after it: a refused connection, a timeout and an HTTP error all start alike. The same
// timeout kind is expected whether the page or the download itself timed out. Words that fit no
// row, such as those of a private video, end as other.
TEST(ClassifyFailure, SortsYtDlpsOwnMessages) {
    struct Case {
        const char* text;
        FailureKind kind;
        // Stays 0 unless the kind is http_status. "HTTP Error 99" shows that a number outside the
        // range of real statuses is not taken: the kind is other and the status 0.
        int http_status;
        // A short wording of the cause, filled in for the unreachable rows and empty for the rest.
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
        // The message is handed back unchanged, whatever kind it was sorted into.
        EXPECT_EQ(failure.text, c.text);
    }
}

// The version has to open the output and be written year.month.day with a four-digit year. A
// fourth part is allowed: "2023.03.04.1" keeps it in the version, while the date comes from the
// first three. 2023.02.30 has the right shape but is no day of the calendar, so it gives no
// release.
TEST(ParseRelease, ReadsTheDateOfTheVersion) {
    using std::chrono::year;
    // The slashes build a calendar date, year then month then day, which converts to a day count
    // that can be compared with the parsed one.
    const sys_days march_4_2023 = year(2023) / 3 / 4;
    struct Case {
        const char* output;
        std::optional<sys_days> date;
        // Left empty where no date is expected, since the version is compared only when a release
        // was parsed.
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

// Either field can mark a page as live. An upcoming stream counts as live even though is_live is
// false, while one that has ended does not. Values of the wrong type, here a string and a number,
// are ignored, and a page that says nothing is not live.
TEST(ParseMetadata, KnowsALivePage) {
    struct Case {
        const char* json;
        bool live;
    };
    const Case cases[] = {
        {R"({"is_live": true})", true},
        {R"({"live_status": "is_live"})", true},
        {R"({"live_status": "is_upcoming", "is_live": false})", true},
        {R"({"live_status": "was_live", "is_live": false})", false},
        {R"({"live_status": "post_live"})", false},
        {R"({"live_status": "not_live", "is_live": false})", false},
        {R"({"is_live": "yes", "live_status": 1})", false},
        {R"({})", false},
    };
    for (const Case& c : cases) {
        const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(c.json);
        // Wrong types and an empty object still have to give metadata; only its live mark is in
        // question.
        ASSERT_TRUE(outcome.metadata.has_value()) << c.json;
        EXPECT_EQ(outcome.metadata->is_live, c.live) << c.json;
    }
}

TEST(ParseMetadata, RejectsWhatIsNotAJsonObject) {
    // Some of these are valid JSON but no object: the array, the string and the number. Others
    // break the syntax, by ending early or by carrying text after the closing brace. The last
    // holds the byte 0xff, which cannot occur in UTF-8.
    for (const char* text : {"", "not json", "{\"title\": ", "[1, 2]", "\"text\"", "42",
                             "{\"title\": \"a\"} trailing", "{\"title\": \"\xff\"}"}) {
        const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(text);
        EXPECT_FALSE(outcome.metadata.has_value()) << text;
        EXPECT_EQ(outcome.failure.kind, media_extractor::FailureKind::bad_metadata) << text;
        // The failure must also carry words to show, even for empty input.
        EXPECT_FALSE(outcome.failure.text.empty()) << text;
    }
}

TEST(ParseMetadata, SurvivesDeepNesting) {
    // 100000 arrays inside one another. Code that used a stack frame for each level could run out
    // of stack here, so the parser must not depend on the depth of its input.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    const media_extractor::ResolveOutcome outcome =
        media_extractor::parse_metadata(R"({"title": "deep", "extra": )" + nested + "}");
    ASSERT_TRUE(outcome.metadata.has_value()) << outcome.failure.text;
    // The title stands beside the nested value, so reading it shows that the outer object was
    // taken in whole and not given up at some depth.
    EXPECT_EQ(outcome.metadata->title, "deep");
}

struct FailureCase {
    const char* error_output;
    // The whole text, compared exactly, so a leftover line end or a remnant of the boilerplate
    // fails the row.
    const char* expected;
};

// The last line starting with ERROR wins, so "ERROR: first" gives way to the one after it. The
// request to report the issue is cut off from its semicolon on, and a carriage return at the end
// is dropped. With no ERROR line, as in the traceback, the last line that is not empty is taken.
TEST(FailureText, IsTheLastErrorLineWithoutBoilerplate) {
    const FailureCase cases[] = {
        {"WARNING: slow\nERROR: Unsupported URL: http://x/page.html\n",
         "ERROR: Unsupported URL: http://x/page.html"},
        {"ERROR: first\nERROR: [generic] None: Unable to download webpage: HTTP Error 404: File "
         "not found (caused by <HTTPError 404>); please report this issue on  https://github.com "
         ", filling out the template\n",
         "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found "
         "(caused by <HTTPError 404>)"},
        {"ERROR: with carriage return\r\n", "ERROR: with carriage return"},
        {"Traceback (most recent call last):\nKeyError: 'x'\n\n", "KeyError: 'x'"},
        {"", "the extractor ended with status 2"},
    };
    for (const FailureCase& c : cases) {
        // The status 2 goes to every row but shows only in the one with empty output; where there
        // are words, they come first.
        EXPECT_EQ(media_extractor::failure_text(c.error_output, 2), c.expected);
    }
    // With true as the third argument the number is read as a signal and not as an exit status, so
    // 9 is named SIGKILL.
    EXPECT_EQ(media_extractor::failure_text("", 9, true),
              "the extractor was ended by signal 9 (SIGKILL)");
}

}  // namespace
