// The song descriptor made of a page's metadata: which audio address is chosen from the
// formats, which defaults fill the gaps, and what untrusted JSON can and cannot put on screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/acquire.h"
#include "platform/programs/media_extractor.h"
#include "platform/text/unicode.h"

namespace {

// Parses the text and turns the metadata into a descriptor. A failed parse is recorded with the
// parser's own message but does not abort: the caller then gets a default SongDescriptor, so the
// empty optional is never dereferenced.
SongDescriptor descriptor_of(const std::string& json_text) {
    const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(json_text);
    EXPECT_TRUE(outcome.metadata.has_value()) << outcome.failure.text;
    return outcome.metadata ? song_descriptor_from(*outcome.metadata) : SongDescriptor{};
}

// The name becomes part of the generated test's name, so it must be unique in the list and hold
// only letters, digits and underscores. An expected_url of nullopt means that no address may be
// chosen.
struct AddressCase {
    const char* name;
    const char* json;
    std::optional<std::string> expected_url;
};

class AudioAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(AudioAddress, IsChosenFromTheFormatsInOrder) {
    // Both sides are optionals, so a missing address equals only nullopt; an empty string in its
    // place would fail.
    EXPECT_EQ(descriptor_of(GetParam().json).url, GetParam().expected_url);
}

// The cases together fix the order of choice. First comes the earliest format with vcodec "none",
// an acodec other than "none" and a non-empty address, its url going before its manifest_url.
// Without such a format, the first direct url among the formats is taken, and a manifest there is
// passed over: in the case with "m", "first" and "second", the answer is "first". With no formats,
// the page's own url is used. A missing acodec still counts as audio, but a missing vcodec does
// not count as audio only.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioAddress,
    testing::Values(
        AddressCase{"manifest_of_first_audio_only_wins",
                    R"({"url": "page", "formats": [
                        {"acodec": "mp4a", "vcodec": "avc1", "url": "av"},
                        {"acodec": "opus", "vcodec": "none", "manifest_url": "manifest"},
                        {"acodec": "opus", "vcodec": "none", "url": "direct"}]})",
                    "manifest"},
        AddressCase{"direct_beats_manifest_of_same_format",
                    R"({"formats": [{"acodec": "opus", "vcodec": "none", "url": "direct",
                                     "manifest_url": "manifest"}]})",
                    "direct"},
        AddressCase{"audio_only_without_addresses_is_passed_over",
                    R"({"formats": [
                        {"acodec": "opus", "vcodec": "none"},
                        {"acodec": "opus", "vcodec": "none", "url": "", "manifest_url": ""},
                        {"acodec": "opus", "vcodec": "none", "url": "second"}]})",
                    "second"},
        AddressCase{"only_video_formats_give_first_direct",
                    R"({"url": "page", "formats": [
                        {"acodec": "mp4a", "vcodec": "avc1", "manifest_url": "m"},
                        {"acodec": "mp4a", "vcodec": "avc1", "url": "first"},
                        {"acodec": "none", "vcodec": "vp9", "url": "second"}]})",
                    "first"},
        AddressCase{"missing_acodec_with_vcodec_none_is_audio_only",
                    R"({"formats": [{"acodec": "mp4a", "vcodec": "avc1", "url": "av"},
                                    {"vcodec": "none", "url": "audio"}]})",
                    "audio"},
        AddressCase{"missing_vcodec_is_not_audio_only",
                    R"({"formats": [{"acodec": "opus", "url": "first"},
                                    {"acodec": "opus", "vcodec": "none", "url": "audio"}]})",
                    "audio"},
        AddressCase{"acodec_none_is_not_audio",
                    R"({"formats": [{"acodec": "none", "vcodec": "none", "url": "silent"},
                                    {"acodec": "opus", "vcodec": "none", "url": "audio"}]})",
                    "audio"},
        AddressCase{"no_formats_give_page_address", R"({"url": "page"})", "page"},
        AddressCase{"empty_formats_give_page_address", R"({"url": "page", "formats": []})", "page"},
        AddressCase{"nothing_at_all_gives_no_address", R"({"title": "t"})", std::nullopt},
        AddressCase{"formats_of_wrong_type_count_as_none",
                    R"({"url": "page", "formats": {"url": "x"}})", "page"},
        AddressCase{"wrongly_typed_entries_are_skipped",
                    R"({"formats": [7, null, "text",
                                    {"acodec": 1, "vcodec": "none", "url": 2},
                                    {"acodec": "opus", "vcodec": "none", "url": "audio"}]})",
                    "audio"},
        AddressCase{"wrongly_typed_codec_fields_count_as_absent",
                    R"({"formats": [{"acodec": ["opus"], "vcodec": "none", "url": "audio"}]})",
                    "audio"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// An empty object is still valid metadata: the parse succeeds and every gap is filled afterwards.
// The text fields get a word to show, with the extractor's in lower case, while the optional ones
// stay empty.
TEST(SongDescriptorFrom, AbsentFieldsTakeTheirDefaults) {
    const SongDescriptor descriptor = descriptor_of("{}");
    EXPECT_EQ(descriptor.title, "Unknown");
    EXPECT_EQ(descriptor.uploader, "Unknown");
    EXPECT_EQ(descriptor.extractor, "unknown");
    EXPECT_FALSE(descriptor.duration.has_value()) << "no made-up length is shown";
    EXPECT_FALSE(descriptor.thumbnail.has_value());
    EXPECT_FALSE(descriptor.url.has_value());
}

// Each field is present with a type it can't use: number, null, array, string, object and boolean.
// None is converted, so 12 does not become the title "12" and "3:00" is not read as 180 seconds;
// the result is the same as for an absent field.
TEST(SongDescriptorFrom, WronglyTypedFieldsTakeTheirDefaults) {
    const SongDescriptor descriptor = descriptor_of(
        R"({"title": 12, "uploader": null, "extractor": ["x"], "duration": "3:00",
            "thumbnail": {"url": "t"}, "url": false})");
    EXPECT_EQ(descriptor.title, "Unknown");
    EXPECT_EQ(descriptor.uploader, "Unknown");
    EXPECT_EQ(descriptor.extractor, "unknown");
    EXPECT_FALSE(descriptor.duration.has_value());
    EXPECT_FALSE(descriptor.thumbnail.has_value());
    EXPECT_FALSE(descriptor.url.has_value());
}

TEST(SongDescriptorFrom, KeepsTheFieldsAsGiven) {
    const SongDescriptor descriptor = descriptor_of(
        R"({"title": "Song \u00e9", "uploader": "Band", "extractor": "youtube",
            "thumbnail": "https://img", "duration": 96})");
    // The raw string hands the parser the escape itself, and the decoded character comes back as
    // its two UTF-8 bytes.
    EXPECT_EQ(descriptor.title, "Song \xc3\xa9");
    EXPECT_EQ(descriptor.uploader, "Band");
    EXPECT_EQ(descriptor.extractor, "youtube");
    EXPECT_EQ(descriptor.thumbnail, "https://img");
    EXPECT_EQ(descriptor.duration->value, 96);
    // The number was written as 96, without a fraction. The table in the next test shows that 96.0
    // has the same value but is not marked as an integer.
    EXPECT_TRUE(descriptor.duration->is_integer);
}

// The page's duration is only shown, and only when it is a length a song can have.
TEST(SongDescriptorFrom, DurationIsKeptOnlyFromZeroToADay) {
    // The last field is compared only when a duration is shown, so its value in the rejected rows
    // has no effect.
    struct Case {
        const char* json_number;
        std::optional<double> shown;
        bool is_integer;
    };
    // Both ends of the range are included: 0 and 86400, which is 24 * 60 * 60 seconds, are kept,
    // while 86400.5 and -1 are dropped. The last two rows are 2^63 and 2^64 - 1, too large for a
    // signed 64-bit integer; they must be refused as too long and not wrap round to a negative or
    // small number.
    const Case cases[] = {
        {"212.5", 212.5, false},
        {"96.0", 96, false},
        {"0", 0, true},
        {"86400", 86400, true},
        {"86400.5", std::nullopt, false},
        {"-1", std::nullopt, false},
        {"1e300", std::nullopt, false},
        {"9223372036854775808", std::nullopt, false},
        {"18446744073709551615", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The number is pasted in as text, so the parser sees it exactly as written; formatting a
        // double here would lose the difference between 96 and 96.0.
        const SongDescriptor descriptor =
            descriptor_of(std::string(R"({"duration": )") + c.json_number + "}");
        // This has to be an ASSERT: it ends the test before an empty duration could be
        // dereferenced below.
        ASSERT_EQ(descriptor.duration.has_value(), c.shown.has_value()) << c.json_number;
        if (c.shown) {
            EXPECT_EQ(descriptor.duration->value, *c.shown) << c.json_number;
            EXPECT_EQ(descriptor.duration->is_integer, c.is_integer) << c.json_number;
        }
    }
}

// A title of 200,000 characters full of controls and direction marks reaches the screen as 100
// printable characters, the last of them an ellipsis.
TEST(SongDescriptorFrom, TitleAndUploaderAreFilteredAndCut) {
    std::string title;
    // Each round adds eight characters once decoded, and 25,000 rounds make the 200,000. Only a,
    // b, c and d of each eight may survive.
    for (int i = 0; i < 25000; ++i) {
        title += "ab\\u202e\\u0007c\\u2066d\\u0378";  // JSON escapes, decoded by the parser
    }
    // The uploader has a direction mark in front and a null character and a newline behind. The
    // escapes stand in a raw string, so it is the JSON parser that decodes them.
    const SongDescriptor descriptor =
        descriptor_of(R"({"title": ")" + title + R"(", "uploader": "\u200fBand\u0000\n"})");
    // The length counts characters, not bytes, and includes the ellipsis: 99 characters of the
    // title are kept, and the text takes 102 bytes in UTF-8.
    EXPECT_EQ(unicode::length(descriptor.title), 100u);
    // Two rounds close up to "abcdabcd": removed characters leave no space or substitute behind,
    // and the cut is measured on what remains.
    EXPECT_EQ(std::string(unicode::prefix(descriptor.title, 8)), "abcdabcd");
    EXPECT_TRUE(descriptor.title.ends_with("\u2026"));
    EXPECT_TRUE(unicode::all_printable(descriptor.title));
    // Only the four letters are left, and a text this short gets no ellipsis.
    EXPECT_EQ(descriptor.uploader, "Band");
}

}  // namespace
