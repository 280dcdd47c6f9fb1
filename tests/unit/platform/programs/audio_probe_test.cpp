// A file's tags as ffprobe's JSON gives them: container and stream tags, any case, wrong types,
// no audio stream.
#include <gtest/gtest.h>

#include <string>

#include "platform/programs/audio_probe.h"

namespace {

// Each case hands literal JSON text to parse_output, so neither ffprobe nor a media file is
// needed.
TEST(ProbeOutput, ReadsTagsAndLengthWhereverTheContainerKeepsThem) {
    struct Case {
        const char* name;
        std::string json;
        // False only where "streams" is present and empty; a missing list, an odd entry such as 7
        // or broken JSON still counts as audio.
        bool audio;
        // No value means no usable tag: an empty title and the number 5 as artist both end up so,
        // not as empty text.
        std::optional<std::string> title;
        std::optional<std::string> artist;
        // The duration arrives as a string: "180.500000" gives 180.5, while "N/A", "-5" and "inf"
        // give no value.
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"container tags (mp3, flac, wav)",
         R"({"streams": [{"codec_type": "audio"}], "format": {"duration": "180.500000",
             "tags": {"title": "T", "artist": "A"}}})",
         true, "T", "A", 180.5},
        {"stream tags in capitals (ogg)",
         R"({"streams": [{"codec_type": "audio", "tags": {"TITLE": "T", "ARTIST": "A"}}],
             "format": {"duration": "2.000000"}})",
         true, "T", "A", 2.0},
        {"the container's tag before the stream's",
         R"({"streams": [{"tags": {"title": "stream"}}], "format": {"tags": {"title": "box"}}})",
         true, "box", std::nullopt, std::nullopt},
        {"no audio stream", R"({"programs": [], "streams": [], "format": {"duration": "1.0"}})",
         false, std::nullopt, std::nullopt, std::nullopt},
        {"empty, wrongly typed and unusable fields",
         R"({"streams": [7], "format": {"duration": "N/A", "tags": {"title": "", "artist": 5}}})",
         true, std::nullopt, std::nullopt, std::nullopt},
        {"negative length", R"({"format": {"duration": "-5", "tags": []}})", true, std::nullopt,
         std::nullopt, std::nullopt},
        {"infinite length", R"({"format": {"duration": "inf"}})", true, std::nullopt, std::nullopt,
         std::nullopt},
        {"not JSON: ffprobe read the file, the conversion decides", "\xff{\"streams\": [", true,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const audio_probe::Outcome outcome = audio_probe::parse_output(c.json);
        // Must be an ASSERT, since the checks below dereference the tags; a mismatch ends the test
        // and later cases do not run.
        ASSERT_EQ(outcome.tags.has_value(), c.audio);
        if (!c.audio) {
            EXPECT_EQ(outcome.failure.kind, audio_probe::FailureKind::no_audio);
            continue;
        }
        EXPECT_EQ(outcome.tags->title, c.title);
        EXPECT_EQ(outcome.tags->artist, c.artist);
        // Exact comparison holds because 180.5 and 2.0 have exact binary forms; a length like 0.1
        // would depend on rounding.
        EXPECT_EQ(outcome.tags->seconds, c.seconds);
    }
}

}  // namespace
