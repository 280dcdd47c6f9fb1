// The profile's files: settings, bests and recent songs survive a new Profile on the same folders;
// a torn, empty, binary, oversized or unreadable file gives defaults, a console line and a .bad
// copy of what was there; a folder that cannot be written keeps the game going with a line; and
// what was stored passes the display filter again when read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "support/file_text.h"
#include "support/scratch_directory.h"

namespace {

// A song page loaded before, with no identity.
RecentSong page_song(const std::string& title, const std::string& address) {
    // The source's kind is left as RecentSong sets it.
    RecentSong song;
    song.title = title;
    song.source.where = address;
    song.seconds = 60;
    return song;
}

void write_whole(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before a test opens a profile. Binary mode keeps line ends and zero bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

// The framework builds a new fixture for each test, so every test starts with empty folders and no
// console lines.
class ProfileFiles : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        std::filesystem::create_directories(config());
        std::filesystem::create_directories(state());
    }

    std::string config() const { return scratch.file("config"); }
    std::string state() const { return scratch.file("state"); }

    // Each call gives a separate Profile on the same two folders, which stands in for the next
    // start of the game. All of them report into the same `lines`.
    Profile open() {
        return Profile(config(), state(),
                       [this](const std::string& line) { lines.push_back(line); });
    }

    ScratchDirectory scratch;
    std::vector<std::string> lines;
};

TEST_F(ProfileFiles, MissingFilesGiveDefaultsSilently) {
    const Profile profile = open();
    EXPECT_EQ(profile.settings(), Settings{});
    EXPECT_TRUE(profile.recent_songs().empty());
    // A song without scores gives an empty entry for the band, not an error.
    EXPECT_FALSE(profile.bests_of("0123456789abcdef")[0]);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ProfileFiles, WhatIsKeptIsReadBackByTheNextProfile) {
    Settings settings;
    settings.music_volume_percent = 70;
    settings.audio_offset_ms = -120;
    settings.difficulty = Difficulty::Relaxed;
    settings.no_fail = true;
    settings.full_screen = true;
    settings.calm_visuals = true;
    settings.health_notice_dismissed = true;
    RecentSong song;
    song.title = "Night Drive";
    song.artist = "Neon Coast";
    song.source = {SongSource::Kind::File, "/music/nd.flac"};
    song.seconds = 213.5;
    song.song_id = "00000000000000ab";
    {
        // The inner block destroys this profile before the next one opens, so what is read below
        // can only come from the files.
        Profile profile = open();
        profile.change_settings(settings);
        EXPECT_TRUE(
            profile.offer_score("00000000000000ab", 2, {12340, "Vex Falcon", "2026-12-17"}));
        profile.remember_song(song);
    }
    const Profile again = open();
    EXPECT_EQ(again.settings(), settings);
    EXPECT_EQ(again.bests_of("00000000000000ab")[2],
              (BestScore{12340, "Vex Falcon", "2026-12-17"}));
    ASSERT_EQ(again.recent_songs().size(), 1u);
    EXPECT_EQ(again.recent_songs()[0], song);
    EXPECT_TRUE(lines.empty());
    // Nothing but the three files: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config()), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state()), {}), 2);
}

TEST_F(ProfileFiles, DamagedSettingsGiveDefaultsAndAreKeptAsBad) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // "torn" lacks its closing brace, while the last two are valid JSON: one has the wrong outer
    // type, the other is only too large. The binary text needs its length of 18, as it would
    // otherwise stop at its first zero byte.
    const std::vector<Case> cases = {
        {"torn", R"({"music_volume_percent": 60, "audio_offset_ms": 1)"},
        {"empty", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
        {"not an object", "[60, 120]"},
        {"10 MB", "{\"pad\": \"" + std::string(10 * 1024 * 1024, 'x') + "\"}"},
    };
    const std::string path = config() + "/settings.json";
    for (const Case& c : cases) {
        // Lines and the .bad file of the case before must go, or they could satisfy the checks of
        // this one.
        lines.clear();
        std::filesystem::remove(path + ".bad");
        write_whole(path, c.contents);
        const Profile profile = open();
        EXPECT_EQ(profile.settings(), Settings{}) << c.name;
        // Stops the test here on a wrong count, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("settings.json.bad"), std::string::npos) << lines[0];
        // The damaged file is moved, not copied, so the following start finds no settings file and
        // stays quiet.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(file_text(path + ".bad"), c.contents) << c.name;
    }
}

TEST_F(ProfileFiles, ADamagedFileIsNotOverwrittenByTheNextSave) {
    write_whole(state() + "/bests.json", "{\"songs\": ");
    Profile profile = open();
    // A new best makes the profile write bests.json again. The torn text must already be under its
    // .bad name by then, or this save would destroy it.
    profile.offer_score("00000000000000ab", 0, {500, "Mek Slippy", "2026-12-17"});
    EXPECT_EQ(file_text(state() + "/bests.json.bad"), "{\"songs\": ");
    EXPECT_EQ(open().bests_of("00000000000000ab")[0]->score, 500);
}

TEST_F(ProfileFiles, AFolderInPlaceOfTheFileIsSetAside) {
    // A folder of that name can be neither read nor replaced as a file, so it has to be moved out
    // of the way like a damaged one.
    std::filesystem::create_directory(state() + "/recent.json");
    const Profile profile = open();
    EXPECT_TRUE(profile.recent_songs().empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(state() + "/recent.json.bad"));
}

TEST_F(ProfileFiles, MembersOutOfRangeOrOfTheWrongTypeKeepTheirDefaults) {
    write_whole(config() + "/settings.json",
                R"({"music_volume_percent": 140, "audio_offset_ms": "fast", "difficulty": "hard",
                    "no_fail": 1, "full_screen": "yes", "calm_visuals": null,
                    "health_notice_dismissed": 0})");
    // Each member fails in its own way, by range or by type, and none of them spoils the load as a
    // whole.
    EXPECT_EQ(open().settings(), Settings{});
    write_whole(
        config() + "/settings.json",
        R"({"music_volume_percent": 44, "audio_offset_ms": -203.5, "difficulty": "steady"})");
    // Members are judged one by one: the refused offset does not take the volume and the
    // difficulty down with it.
    const Settings read = open().settings();
    // A volume within the range is still adjusted: 44 comes back as 40.
    EXPECT_EQ(read.music_volume_percent, 40);
    EXPECT_EQ(read.audio_offset_ms, Settings{}.audio_offset_ms) << "below the range";
    EXPECT_EQ(read.difficulty, Difficulty::Steady);
    // A file that parses as an object is not damaged, so odd members cause no console line.
    EXPECT_TRUE(lines.empty());
}

TEST_F(ProfileFiles, StoredTextsPassTheDisplayFilterWhenReadBack) {
    write_whole(state() + "/recent.json", R"({"songs": [
        {"title": "Evil\u0007 \u202etitle", "artist": "A\nB", "kind": "page",
         "address": "https://example.com/a", "seconds": 1e300, "song": "not an id"},
        {"title": "Bad address", "kind": "file", "address": "/music/a\u0000b.flac"},
        {"title": "Bad kind", "kind": "shell", "address": "rm -rf"}]})");
    write_whole(state() + "/bests.json", R"({"songs": {
        "00000000000000ab": [{"band": 1, "score": 70, "craft": "Vex\u001b[31m", "date": 5},
                             {"band": 9, "score": 70}, {"band": 0, "score": -4}],
        "../../etc": [{"band": 0, "score": 10}]}})");
    const Profile profile = open();
    // A zero character in the address or an unknown kind drops the whole entry, while bad texts
    // and numbers in the first entry are only repaired.
    ASSERT_EQ(profile.recent_songs().size(), 1u);
    const RecentSong& song = profile.recent_songs()[0];
    // The bell and the direction override vanish, and the space between them stays. The line break
    // in the artist becomes a space instead, which keeps the words apart.
    EXPECT_EQ(song.title, "Evil title");
    EXPECT_EQ(song.artist, "A B");
    // 1e300 is cut to one day, 86400 seconds.
    EXPECT_EQ(song.seconds, 24 * 3600);
    EXPECT_EQ(song.song_id, "");
    const BandBests bests = profile.bests_of("00000000000000ab");
    ASSERT_TRUE(bests[1]);
    // Only the escape character is removed; the rest of the colour sequence is printable and stays
    // as harmless text.
    EXPECT_EQ(bests[1]->craft, "Vex[31m");
    // A date of the wrong type is emptied, but the score it belongs to is kept.
    EXPECT_EQ(bests[1]->date, "");
    // The negative score is refused, and neither it nor the entry for band 9 keeps band 1 from
    // being read.
    EXPECT_FALSE(bests[0]);
    EXPECT_FALSE(profile.bests_of("../../etc")[0]);
}

TEST_F(ProfileFiles, OnlyAHigherScoreIsANewBest) {
    Profile profile = open();
    const std::string song = "00000000000000ab";
    // Zero is no best, even where no score is stored yet.
    EXPECT_FALSE(profile.offer_score(song, 0, {0, "Mek Slippy", "2026-12-01"}));
    EXPECT_TRUE(profile.offer_score(song, 0, {900, "Mek Slippy", "2026-12-01"}));
    // A tie leaves the earlier holder in place; 901 is the smallest score that beats 900.
    EXPECT_FALSE(profile.offer_score(song, 0, {900, "Vex Falcon", "2026-12-02"}));
    EXPECT_FALSE(profile.offer_score(song, 0, {400, "Vex Falcon", "2026-12-02"}));
    EXPECT_TRUE(profile.offer_score(song, 0, {901, "Vex Falcon", "2026-12-03"}));
    EXPECT_EQ(profile.bests_of(song)[0], (BestScore{901, "Vex Falcon", "2026-12-03"}));
    EXPECT_FALSE(profile.bests_of(song)[1]) << "bands are kept apart";
}

TEST_F(ProfileFiles, RecentSongsAreNewestFirstWithoutRepeatsAndAtMostTen) {
    Profile profile = open();
    for (int i = 0; i < 12; ++i) {
        profile.remember_song(
            page_song("Song " + std::to_string(i), "https://example.com/" + std::to_string(i)));
    }
    // Song 5 again: one entry, now the first.
    profile.remember_song(page_song("Song 5", "https://example.com/5"));
    const Profile again = open();
    const std::vector<RecentSong>& recent = again.recent_songs();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent[0].title, "Song 5");
    EXPECT_EQ(recent[1].title, "Song 11");
    EXPECT_EQ(recent[9].title, "Song 2");
}

TEST_F(ProfileFiles, AnUnwritableFolderGivesALineAndTheGameGoesOn) {
    // A state folder under a plain file can never be made, whoever runs the test.
    write_whole(scratch.file("blocker"), "not a folder");
    // Built directly because open() would use the fixture's working state folder.
    Profile profile(config(), scratch.file("blocker") + "/state",
                    [this](const std::string& line) { lines.push_back(line); });
    // The result tells whether the score is a new best, not whether it could be saved.
    EXPECT_TRUE(profile.offer_score("00000000000000ab", 0, {500, "Mek Slippy", "2026-12-17"}));
    EXPECT_EQ(profile.bests_of("00000000000000ab")[0]->score, 500) << "kept in memory";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot save the bests"), std::string::npos) << lines[0];
}

}  // namespace
