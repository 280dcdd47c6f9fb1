// The player's own audio files, through the real game loop, ffprobe and ffmpeg, with no
// extractor on the search path: a file dropped on the window (an SDL_DROPFILE event in the
// event queue) and paths typed into the address field load with their tag or file-name titles;
// a missing path, a folder, a text file, a file without audio and a too-long file each fail with
// their own text and keep the song loaded before; a file named "-x.wav" loads like any other;
// Escape cancels a file's conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "support/fault_fixtures.h"
#include "support/menu_test_events.h"

namespace {

using namespace fault_test;
using acquire_test::eventually;
using acquire_test::make_fixture;

constexpr const char* TAGGED_TITLE = "Tagged T\u00eftle";

// A two-second tone made by ffmpeg, with title and artist tags when given.
bool make_tone(const std::string& path, const std::string& title = "",
               const std::string& artist = "") {
    std::vector<std::string> argv{"ffmpeg", "-loglevel", "error", "-y",
                                  "-f",     "lavfi",     "-i",    "sine=frequency=440:duration=2"};
    if (!title.empty()) {
        argv.insert(argv.end(), {"-metadata", "title=" + title, "-metadata", "artist=" + artist});
    }
    argv.push_back(path);
    return make_fixture(argv);
}

class OwnFiles : public GameWithOwnTemporaryDirectory {
  protected:
    // After the fixtures are made: ffmpeg and ffprobe are all the search path holds, so nothing
    // may need the extractor.
    void hide_extractor() {
        tools.link_real("ffmpeg");
        tools.link_real("ffprobe");
        path_.emplace("PATH", tools.path());
    }

    void TearDown() override {
        path_.reset();
        GameWithOwnTemporaryDirectory::TearDown();
    }

    // Frames of the real loop until the load the events started has ended; its last status.
    std::string run_until_loaded() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            game->run_frame();
            std::lock_guard lock(game->state_lock);
            if (!game->loading) {
                return game->loading_message;
            }
            if (std::chrono::steady_clock::now() > give_up) {
                game->cancel_loading();
                ADD_FAILURE() << "the load did not end: " << game->loading_message;
                return "";
            }
        }
    }

    // A file dropped on the window, as the window system hands it to SDL.
    void drop(const std::string& path) {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(path.c_str());
        event.drop.windowID = SDL_GetWindowID(game->window);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // The address screen with an empty field, its path typed key by key, then Return.
    void type_and_submit(const std::string& typed) {
        {
            std::lock_guard lock(game->state_lock);
            game->menu->reset_transition();
            game->menu->state = MenuState::UrlInput;
            game->menu->url_input.text.clear();
        }
        const IRect field = game->menu->url_input.rect;
        SDL_Event press = press_event(field.x + field.w / 2, field.y + field.h / 2);
        SDL_PushEvent(&press);
        for (std::size_t at = 0; at < typed.size(); at += 16) {
            SDL_Event key = text_event(typed.substr(at, 16));
            SDL_PushEvent(&key);
        }
        SDL_Event enter = key_event(SDLK_RETURN);
        SDL_PushEvent(&enter);
    }

    struct Shown {
        std::string title;
        std::string uploader;
        std::size_t samples;
    };
    Shown shown() {
        std::lock_guard lock(game->state_lock);
        if (!game->menu->audio_info) {
            return {"(none)", "(none)", game->audio->song_length()};
        }
        return {game->menu->audio_info->title, game->menu->audio_info->uploader,
                game->audio->song_length()};
    }

    FakeBin tools;

  private:
    std::optional<acquire_test::ScopedEnvironment> path_;
};

TEST_F(OwnFiles, ADroppedFileLoadsFromTheMainMenuWithItsTags) {
    const std::string song = fixtures.file("tagged.ogg");
    ASSERT_TRUE(make_tone(song, TAGGED_TITLE, "Some Artist"));
    ASSERT_EQ(game->menu->state, MenuState::MainMenu);
    hide_extractor();

    drop(song);
    testing::internal::CaptureStdout();
    const std::string status = run_until_loaded();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, "Ready!");
    const Shown loaded = shown();
    EXPECT_EQ(loaded.title, TAGGED_TITLE);
    EXPECT_EQ(loaded.uploader, "Some Artist");
    EXPECT_EQ(loaded.samples, 88200u);
    EXPECT_EQ(game->obstacle_patterns.size(), 4u);
    EXPECT_EQ(game->menu->url_input.text, song) << "the field shows what loaded";
    EXPECT_EQ(game->menu->transition_target, MenuState::CharacterSelect)
        << "the drop went to the address screen, which hands over to pilot select";
    EXPECT_TRUE(std::regex_search(
        printed, std::regex("Loaded \"" + std::string(TAGGED_TITLE) +
                            R"(" in \d+\.\d s: read \d+\.\d, decode \d+\.\d, analysis \d+\.\d\n)")))
        << printed;
    EXPECT_TRUE(running_helpers().empty());
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(std::filesystem::exists(song)) << "the player's file is only read";
}

// A second file dropped while the first loads is ignored, as a second address is.
TEST_F(OwnFiles, ASecondDropDuringALoadIsIgnored) {
    ASSERT_TRUE(make_tone(fixtures.file("first.wav")));
    ASSERT_TRUE(make_tone(fixtures.file("second.wav")));
    hide_extractor();
    drop(fixtures.file("first.wav"));
    drop(fixtures.file("second.wav"));
    EXPECT_EQ(run_until_loaded(), "Ready!");
    EXPECT_EQ(shown().title, "first");
    EXPECT_EQ(game->menu->url_input.text, fixtures.file("first.wav"));
}

// Every way of writing a file in the field, and every kind of path that is no song, typed into
// the address field on one game that loaded a song first.
TEST_F(OwnFiles, TypedPathsLoadOrSayWhatIsWrong) {
    ASSERT_TRUE(make_tone(fixtures.file("tagged.mp3"), TAGGED_TITLE, "Some Artist"));
    ASSERT_TRUE(make_tone(fixtures.file("no tags: take 1.wav")));
    ASSERT_TRUE(make_tone(fixtures.file("-x.wav")));
    std::filesystem::create_directory(fixtures.file("a folder.wav"));
    std::ofstream(fixtures.file("notes.txt")) << "these are not the songs you are looking for\n";
    ASSERT_TRUE(make_fixture({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc=duration=1:size=64x64", "-c:v", "mpeg4",
                              fixtures.file("silent film.mp4")}));
    // 61 minutes long; refused by its decoded length.
    ASSERT_TRUE(make_wav(fixtures.file("long.wav"), "3660", true, 1000));
    // Reading a pipe would wait for a writer that never comes.
    ASSERT_EQ(mkfifo(fixtures.file("pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_symlink("loop.wav", fixtures.file("loop.wav"));
    const acquire_test::ScopedEnvironment home("HOME", fixtures.path().string());
    hide_extractor();

    struct Case {
        std::string typed;
        std::string status;
        std::string title;  // of the loaded song; the earlier song's when the load fails
        std::string uploader;
    };
    const std::string dir = fixtures.path().string();
    std::vector<Case> cases = {
        {dir + "/tagged.mp3", "Ready!", TAGGED_TITLE, "Some Artist"},
        {dir + "/no tags: take 1.wav", "Ready!", "no tags: take 1", "Local file"},
        {"~/-x.wav", "Ready!", "-x", "Local file"},
        {"file://" + dir + "/no%20tags%3A%20take%201.wav", "Ready!", "no tags: take 1",
         "Local file"},
        {"FILE://localhost" + dir + "/-x.wav", "Ready!", "-x", "Local file"},
        {dir + "/missing.wav", "Error: There is no file at " + dir + "/missing.wav", "-x",
         "Local file"},
        {dir + "/a folder.wav",
         "Error: This is a folder, not an audio file: " + dir + "/a folder.wav", "-x",
         "Local file"},
        {dir + "/pipe.wav", "Error: This is not a regular file: " + dir + "/pipe.wav", "-x",
         "Local file"},
        {dir + "/loop.wav",
         "Error: Cannot read the file (Too many levels of symbolic links): " + dir + "/loop.wav",
         "-x", "Local file"},
        {dir + "/notes.txt", "Error: Not an audio file ffmpeg can read: " + dir + "/notes.txt",
         "-x", "Local file"},
        {dir + "/silent film.mp4", "Error: The file holds no audio: " + dir + "/silent film.mp4",
         "-x", "Local file"},
        {dir + "/long.wav", "Error: The song is longer than 60 minutes", "-x", "Local file"},
        {"file:///etc/passwd", "Error: Not an audio file ffmpeg can read: /etc/passwd", "-x",
         "Local file"},
        {"file://music-server" + dir + "/-x.wav",
         "Error: A file address must name a file on this computer: file:///path", "-x",
         "Local file"},
    };
    // Root reads any file, so only another user meets a file it may not read.
    if (geteuid() != 0) {
        ASSERT_TRUE(make_tone(fixtures.file("private.wav")));
        std::filesystem::permissions(fixtures.file("private.wav"), std::filesystem::perms::none);
        cases.push_back({dir + "/private.wav",
                         "Error: Cannot read the file (Permission denied): " + dir + "/private.wav",
                         "-x", "Local file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type_and_submit(c.typed);
        const std::string status = run_until_loaded();
        EXPECT_EQ(status, c.status);
        const Shown loaded = shown();
        EXPECT_EQ(loaded.title, c.title);
        EXPECT_EQ(loaded.uploader, c.uploader);
        EXPECT_EQ(loaded.samples, 88200u);
        std::lock_guard lock(game->state_lock);
        EXPECT_EQ(game->menu->load_error, status == "Ready!" ? "" : status);
        EXPECT_EQ(game->menu->url_input.text, c.typed) << "the field keeps what was typed";
        EXPECT_TRUE(running_helpers().empty());
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(OwnFiles, WithoutFfmpegTheFileFailsAndSaysSo) {
    ASSERT_TRUE(make_tone(fixtures.file("song.wav")));
    FakeBin nothing;
    const acquire_test::ScopedEnvironment path("PATH", nothing.path());
    type_and_submit(fixtures.file("song.wav"));
    EXPECT_EQ(run_until_loaded(),
              "Failed to load the file. Check ffmpeg installation: ffprobe is not installed "
              "\u2014 Install it with: sudo apt install ffmpeg");
    EXPECT_EQ(game->menu->load_notice, "Install it with: sudo apt install ffmpeg");
}

// Escape while ffmpeg converts a file: its process group is killed, the load's files go and the
// earlier song stays; the player's file is untouched.
TEST_F(OwnFiles, EscapeCancelsAFilesConversion) {
    ASSERT_TRUE(make_tone(fixtures.file("first.wav")));
    ASSERT_TRUE(make_tone(fixtures.file("second.wav")));
    drop(fixtures.file("first.wav"));
    ASSERT_EQ(run_until_loaded(), "Ready!");

    FakeBin stalling;
    stalling.link_real("ffprobe");
    stalling.script("ffmpeg", program_on_path("sleep") + " 60");
    const acquire_test::ScopedEnvironment path("PATH", stalling.path());
    type_and_submit(fixtures.file("second.wav"));
    game->run_frame();
    const auto converting = [] {
        const std::vector<std::string> helpers = running_helpers();
        return helpers.size() == 1 && helpers[0].rfind("ffmpeg ", 0) == 0;
    };
    ASSERT_TRUE(eventually(converting));
    {
        SDL_Event escape = key_event(SDLK_ESCAPE);
        SDL_PushEvent(&escape);
    }
    game->run_frame();
    {
        std::lock_guard lock(game->state_lock);
        EXPECT_FALSE(game->loading);
        EXPECT_EQ(game->menu->load_notice, "Loading cancelled");
    }
    EXPECT_TRUE(eventually([&] { return running_helpers().empty() && leftovers().empty(); },
                           std::chrono::seconds(1)))
        << running_helpers().size() << " children, " << leftovers().size() << " files";
    game->wait_for_loading_task();
    EXPECT_EQ(shown().title, "first");
    EXPECT_TRUE(std::filesystem::exists(fixtures.file("second.wav")));
}

}  // namespace
