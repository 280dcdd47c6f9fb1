// What may reach yt-dlp: web addresses only, none that smuggles settings in its fragment, and
// only formats fetched over HTTP(S), read from the metadata's protocol.
#include <gtest/gtest.h>

#include <string>

#include "platform/programs/media_extractor.h"

namespace {

using media_extractor::AddressCheck;

TEST(ExtractorAddress, OnlyWebAddressesWithoutSmuggledSettingsPass) {
    const struct {
        const char* address;
        AddressCheck expected;
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", AddressCheck::web},
        {"http://127.0.0.1:8000/song.wav", AddressCheck::web},
        {"HTTPS://Example.com/a#t=30", AddressCheck::web},
        {"https://example.com", AddressCheck::web},
        {"ftp://example.com/song.mp3", AddressCheck::not_web},
        {"data:audio/wav;base64,UklGRg==", AddressCheck::not_web},
        {"ytsearch:never gonna give you up", AddressCheck::not_web},
        {"rtsp://127.0.0.1/stream", AddressCheck::not_web},
        {"file:///etc/passwd", AddressCheck::not_web},
        {"https://", AddressCheck::not_web},
        {"http:///path", AddressCheck::not_web},
        {"-o/tmp/x https://example.com", AddressCheck::not_web},
        {" https://example.com", AddressCheck::not_web},
        {"example.com/song", AddressCheck::not_web},
        {"", AddressCheck::not_web},
        {"https://example.com/a#__youtubedl_smuggle=%7B%7D", AddressCheck::smuggles_settings},
        {"https://example.com/a#x&__YouTubeDL_Smuggle=1", AddressCheck::smuggles_settings},
        {"https://example.com/a#%5F%5Fyoutubedl%5Fsmuggle=1", AddressCheck::smuggles_settings},
        {"https://example.com/a#%255F%255Fyoutubedl_smuggle=1", AddressCheck::smuggles_settings},
        // Only the fragment carries them to yt-dlp; a query of that name is the server's own.
        {"https://example.com/a?__youtubedl_smuggle=1", AddressCheck::web},
    };
    for (const auto& c : cases) {
        // Percent-encoding must not hide the marker, even when applied twice: %255F decodes to
        // %5F, and that to an underscore, so a check that decoded once would let the last
        // smuggling row through.
        EXPECT_EQ(media_extractor::check_address(c.address), c.expected) << c.address;
    }
}

// A plus sign joins the protocols of several formats, and each part has to pass by itself.
// "https+rtmp" fails on its second part, "rtsp+https" on its first, and "https+" on the empty one.
TEST(ExtractorAddress, OnlyHttpFamilyProtocolsAreWebProtocols) {
    for (const char* web : {"http", "https", "m3u8", "m3u8_native", "http_dash_segments",
                            "http_dash_segments_generator", "https+https", "m3u8_native+https"}) {
        EXPECT_TRUE(media_extractor::is_web_protocol(web)) << web;
    }
    for (const char* other : {"rtsp", "rtmp", "rtmpe", "mms", "f4m", "ism", "websocket_frag",
                              "mhtml", "", "https+rtmp", "rtsp+https", "https+"}) {
        EXPECT_FALSE(media_extractor::is_web_protocol(other)) << other;
    }
}

TEST(ExtractorAddress, TheChosenFormatsProtocolIsRead) {
    // Parsing keeps a protocol it would not download from; refusing it is left to a later step.
    const auto parsed = media_extractor::parse_metadata(R"({"title": "t", "protocol": "rtsp"})");
    ASSERT_TRUE(parsed.metadata);
    EXPECT_EQ(parsed.metadata->protocol, "rtsp");
    const auto wrong_type = media_extractor::parse_metadata(R"({"protocol": 3})");
    ASSERT_TRUE(wrong_type.metadata);
    // A protocol of the wrong type counts as absent and does not spoil the rest of the metadata.
    EXPECT_FALSE(wrong_type.metadata->protocol);
}

}  // namespace
