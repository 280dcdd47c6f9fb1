// The extractor's metadata as the engine sees it: which audio address is chosen from the
// formats, which defaults fill the gaps, and what untrusted JSON can and cannot do.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/acquire.h"
#include "platform/media_extractor.h"

namespace {

// Feeds JSON texts and error output to the extractor's parsing functions and checks what comes
// back. The descriptor and address tests go through descriptor_of, which parses the text, converts
// the metadata with song_descriptor_from and, when parsing gives no metadata, records a test
// failure and returns a default descriptor. The ParseMetadata tests call the parser directly
// because they look at the outcome itself, metadata or error text. The failure-text table uses no
// JSON, and no state is shared between tests.
SongDescriptor descriptor_of(const std::string& json_text) {
    const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(json_text);
    // ASSERT_TRUE returns without a value and would not compile in this non-void function. A
    // failed parse is therefore only recorded here, and the next line keeps the empty optional
    // from being dereferenced.
    EXPECT_TRUE(outcome.metadata.has_value()) << outcome.error;
    return outcome.metadata ? song_descriptor_from(*outcome.metadata) : SongDescriptor{};
}

// The name becomes the suffix of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores. An expected_url of nullopt stands for a descriptor without an
// address, which is not the same as one holding an empty string.
struct AddressCase {
    const char* name;
    const char* json;
    std::optional<std::string> expected_url;
};

class AudioAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(AudioAddress, IsChosenFromTheFormatsInOrder) {
    EXPECT_EQ(descriptor_of(GetParam().json).url, GetParam().expected_url);
}

// The rows fix an order of preference. The first format with vcodec "none", an acodec other than
// "none" and a non-empty address wins, its url before its manifest_url; next comes the first url
// among the formats, then the page's url, then nothing. In the first row the audio-only entry with
// just a manifest beats both the earlier audio-and-video url and the later direct one. A missing
// acodec still passes as audio, but a missing vcodec does not pass as audio-only.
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

TEST(SongDescriptorFrom, AbsentFieldsTakeTheirDefaults) {
    const SongDescriptor descriptor = descriptor_of("{}");
    EXPECT_EQ(descriptor.title, "Unknown");
    EXPECT_EQ(descriptor.uploader, "Unknown");
    EXPECT_EQ(descriptor.extractor, "unknown");
    EXPECT_EQ(descriptor.duration.value, 180);
    // The default counts as a whole number, just as if the JSON had said 180.
    EXPECT_TRUE(descriptor.duration.is_integer);
    // Thumbnail and address get no default text; when absent they are empty optionals.
    EXPECT_FALSE(descriptor.thumbnail.has_value());
    EXPECT_FALSE(descriptor.url.has_value());
}

TEST(SongDescriptorFrom, WronglyTypedFieldsTakeTheirDefaults) {
    // A wrong type costs only the field it stands in: the object is still accepted and the field
    // falls back as if it were absent.
    const SongDescriptor descriptor = descriptor_of(
        R"({"title": 12, "uploader": null, "extractor": ["x"], "duration": "3:00",
            "thumbnail": {"url": "t"}, "url": false})");
    EXPECT_EQ(descriptor.title, "Unknown");
    EXPECT_EQ(descriptor.uploader, "Unknown");
    EXPECT_EQ(descriptor.extractor, "unknown");
    EXPECT_EQ(descriptor.duration.value, 180);
    EXPECT_FALSE(descriptor.thumbnail.has_value());
    EXPECT_FALSE(descriptor.url.has_value());
}

TEST(SongDescriptorFrom, KeepsTheFieldsAsGiven) {
    const SongDescriptor descriptor = descriptor_of(
        R"({"title": "Song \u00e9", "uploader": "Band", "extractor": "youtube",
            "thumbnail": "https://img", "duration": 96})");
    // The raw string passes the escape to the parser as six characters, and they must come out as
    // the two UTF-8 bytes C3 A9.
    EXPECT_EQ(descriptor.title, "Song \xc3\xa9");
    EXPECT_EQ(descriptor.uploader, "Band");
    EXPECT_EQ(descriptor.extractor, "youtube");
    EXPECT_EQ(descriptor.thumbnail, "https://img");
    EXPECT_EQ(descriptor.duration.value, 96);
    EXPECT_TRUE(descriptor.duration.is_integer);
}

TEST(SongDescriptorFrom, DurationKeepsWhetherItWasWholeOrReal) {
    const SongDescriptor real = descriptor_of(R"({"duration": 212.5})");
    EXPECT_EQ(real.duration.value, 212.5);
    EXPECT_FALSE(real.duration.is_integer);
    // How the number is written decides, not its value: 96.0 equals 96 and still counts as real.
    const SongDescriptor whole_real = descriptor_of(R"({"duration": 96.0})");
    EXPECT_EQ(whole_real.duration.value, 96);
    EXPECT_FALSE(whole_real.duration.is_integer);
}

TEST(SongDescriptorFrom, HugeTitleIsKeptWhole) {
    // 2^20 letters, with nothing among them that needs escaping, so the text can be pasted into
    // the JSON as it is.
    const std::string title(1 << 20, 'a');
    EXPECT_EQ(descriptor_of(R"({"title": ")" + title + R"("})").title, title);
}

TEST(ParseMetadata, RejectsWhatIsNotAJsonObject) {
    // The texts fail in different ways: empty, no JSON at all, cut off inside an object, valid
    // JSON whose root is an array, a string or a number, text after a complete object, and a byte
    // (FF) that cannot occur in UTF-8.
    for (const char* text : {"", "not json", "{\"title\": ", "[1, 2]", "\"text\"", "42",
                             "{\"title\": \"a\"} trailing", "{\"title\": \"\xff\"}"}) {
        const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(text);
        EXPECT_FALSE(outcome.metadata.has_value()) << text;
        EXPECT_FALSE(outcome.error.empty()) << text;
    }
}

TEST(ParseMetadata, SurvivesDeepNesting) {
    // A parser that called itself once per bracket could run out of stack at this depth and end
    // the whole test program. The nesting sits in a field beside the title, which must still be
    // read.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    const media_extractor::ResolveOutcome outcome =
        media_extractor::parse_metadata(R"({"title": "deep", "extra": )" + nested + "}");
    ASSERT_TRUE(outcome.metadata.has_value()) << outcome.error;
    EXPECT_EQ(outcome.metadata->title, "deep");
}

struct FailureCase {
    const char* error_output;
    const char* expected;
};

TEST(FailureText, IsTheLastErrorLineWithoutBoilerplate) {
    // The last line starting with ERROR: wins, and its request to report the issue is cut off from
    // the semicolon on. A trailing carriage return goes too. Without such a line the last
    // non-blank line is taken, here the KeyError; without any output the text is built from the
    // exit status, the 2 passed below.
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
        EXPECT_EQ(media_extractor::failure_text(c.error_output, 2), c.expected);
    }
}

}  // namespace
