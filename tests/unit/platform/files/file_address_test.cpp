// The address field's text read as a file or a page: the three ways of writing a file, the
// percent-decoding of file addresses, and file addresses that name no file here.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_address.h"

namespace {

using file_address::Kind;

TEST(FileAddress, ReadsTheThreeWaysOfWritingAFile) {
    struct Case {
        std::string typed;
        std::string home;
        Kind kind;
        std::string path;
    };
    const Case cases[] = {
        {"/music/song.mp3", "/home/u", Kind::file, "/music/song.mp3"},
        {"/music/-x.wav", "/home/u", Kind::file, "/music/-x.wav"},
        {"~/music/song.mp3", "/home/u", Kind::file, "/home/u/music/song.mp3"},
        {"~/music/song.mp3", "", Kind::invalid, ""},
        {"file:///music/My%20Song%2C%20live%3F.mp3", "", Kind::file, "/music/My Song, live?.mp3"},
        {"file:///music/%C3%A9t%C3%A9.flac", "", Kind::file, "/music/\u00e9t\u00e9.flac"},
        {"FILE://LocalHost/music/a.mp3", "", Kind::file, "/music/a.mp3"},
        {"file:/music/a.mp3", "", Kind::file, "/music/a.mp3"},
        // A "%" that starts no escape stays as it is.
        {"file:///music/100%25%zz%4", "", Kind::file, "/music/100%%zz%4"},
        {"file:///music/a%00b.mp3", "", Kind::invalid, ""},
        {"file://music-server/a.mp3", "", Kind::invalid, ""},
        {"file://localhostx/a.mp3", "", Kind::invalid, ""},
        {"file://", "", Kind::invalid, ""},
        {"file:a.mp3", "", Kind::invalid, ""},
        // Pages, and what only the extractor can judge.
        {"https://www.youtube.com/watch?v=x", "/home/u", Kind::page, ""},
        {"song.mp3", "/home/u", Kind::page, ""},
        {"-x.wav", "/home/u", Kind::page, ""},
        {"~user/song.mp3", "/home/u", Kind::page, ""},
        {"files://x/a.mp3", "/home/u", Kind::page, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const file_address::Reading reading = file_address::read(c.typed, c.home);
        EXPECT_EQ(reading.kind, c.kind);
        EXPECT_EQ(reading.path, c.path);
        EXPECT_EQ(reading.problem.empty(), c.kind != Kind::invalid);
    }
}

}  // namespace

namespace {

// A file address's path ends at an unencoded "?" or "#"; encoded, they are part of the name.
TEST(FileAddressQuery, AQueryOrFragmentIsNotPartOfThePath) {
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"file:///music/song.mp3?version=2", "/music/song.mp3"},
        {"file:///music/song.mp3#t=30", "/music/song.mp3"},
        {"file:///music/what%3F%23.mp3", "/music/what?#.mp3"},
        {"file://localhost/a%20b.flac?x#y", "/a b.flac"},
    };
    for (const auto& c : cases) {
        const file_address::Reading reading = file_address::read(c.typed, "/home/me");
        EXPECT_EQ(reading.kind, file_address::Kind::file) << c.typed;
        EXPECT_EQ(reading.path, c.path) << c.typed;
    }
}

}  // namespace
