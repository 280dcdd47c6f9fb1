// The player's own files as songs: the descriptor made of the tags or the file's name, and long
// paths as the player is shown them.
#include <gtest/gtest.h>

#include <string>

#include "audio/acquire.h"
#include "platform/programs/audio_probe.h"

namespace {

// Each field falls back on its own once its tag is missing or has nothing visible left after
// cleaning: the title to the file's name without its last extension, then to "Unknown", and the
// uploader to "Local file".
TEST(FileSongDescriptor, TagsElseTheFilesNameAndLocalFile) {
    // Only the escape byte of the colour sequence goes; "[31m" is printable and stays in the
    // title.
    const std::string bidi_and_controls = "\u202e\x1b[31mTitle\u2066\n";
    struct Case {
        const char* name;
        audio_probe::Tags tags;
        std::string path;
        std::string title;
        std::string uploader;
        // Empty when the descriptor must carry no duration, as for 1e9 seconds; 179.6 is expected
        // as the whole number 180.
        std::optional<double> shown_seconds;
    };
    const Case cases[] = {
        {"both tags", {"Song", "Band", 179.6}, "/m/file.mp3", "Song", "Band", 180},
        {"no tags", {}, "/m/My Song.flac", "My Song", "Local file", std::nullopt},
        {"blank tags", {"   ", " ", std::nullopt}, "/m/-x.wav", "-x", "Local file", std::nullopt},
        {"tags of control and bidi characters",
         {bidi_and_controls, "\u200f", std::nullopt},
         "/m/a.ogg",
         "[31mTitle",
         "Local file",
         std::nullopt},
        {"a name of several dots",
         {},
         "/m/song.live.v2.opus",
         "song.live.v2",
         "Local file",
         std::nullopt},
        {"a name of nothing printable",
         {},
         "/m/\x1b\x07.wav",
         "Unknown",
         "Local file",
         std::nullopt},
        {"a length past a day", {"T", "A", 1e9}, "/m/a.wav", "T", "A", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SongDescriptor descriptor = file_song_descriptor(c.tags, c.path);
        EXPECT_EQ(descriptor.title, c.title);
        EXPECT_EQ(descriptor.uploader, c.uploader);
        EXPECT_EQ(descriptor.duration.has_value(), c.shown_seconds.has_value());
        if (c.shown_seconds) {
            EXPECT_EQ(descriptor.duration->value, *c.shown_seconds);
            EXPECT_TRUE(descriptor.duration->is_integer);
        }
    }
}

TEST(FileSongDescriptor, LongTagsAreCutAsPageTextIs) {
    // The cut counts characters, not bytes: 99 letters and the ellipsis make 100, though the
    // ellipsis alone takes three bytes in UTF-8.
    const SongDescriptor descriptor =
        file_song_descriptor({std::string(200'000, 'W'), std::string(150, 'A'), 1}, "/m/a.wav");
    EXPECT_EQ(descriptor.title, std::string(99, 'W') + "\u2026");
    EXPECT_EQ(descriptor.uploader, std::string(99, 'A') + "\u2026");
}

TEST(ShownPath, KeepsTheFilesNameOfALongPath) {
    EXPECT_EQ(shown_path("/m/a\x1b.wav"), "/m/a.wav");
    // At 160 bytes the path is too long to show whole, so one ellipsis stands for all its
    // directories and the name survives.
    const std::string deep = "/" + std::string(150, 'd') + "/song.mp3";
    EXPECT_EQ(shown_path(deep), "\u2026/song.mp3");
}

}  // namespace
