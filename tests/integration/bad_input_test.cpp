// Bad input from outside: hostile or odd song addresses pasted into the address field, and
// metadata that is huge, incomplete or wrongly typed. Nothing an address names is ever run,
// nothing crashes, and every load ends with a clear status.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/unicode.h"
#include "support/fault_fixtures.h"

namespace {

using namespace fault_test;

constexpr const char* DOWNLOAD_FAILED = "Failed to download audio. Check ffmpeg installation.";

enum class Outcome { Error, Loaded };

class BadInput : public HeadlessGame {
  protected:
    void SetUp() override {
        HeadlessGame::SetUp();
        ASSERT_TRUE(fixtures.ok());
        ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    }

    void TearDown() override {
        HeadlessGame::TearDown();
        if (game) {
            game->audio->cleanup();
        }
    }

    // Pastes the text into the song address field and submits it, as a player would, and
    // returns the status the load ends with.
    std::string paste_and_submit(const std::string& pasted) {
        {
            std::lock_guard lock(game->state_lock);
            MenuSystem& menu = *game->menu;
            menu.reset_transition();
            menu.state = MenuState::UrlInput;
            menu.url_input.text.clear();
            menu.url_input.clipboard = [pasted] { return pasted; };
            const IRect field = menu.url_input.rect;
            SDL_Event press{};
            press.type = SDL_MOUSEBUTTONDOWN;
            press.button.x = field.x + field.w / 2;
            press.button.y = field.y + field.h / 2;
            game->handle_event(press);
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.sym = SDLK_v;
            key.key.keysym.mod = KMOD_LCTRL;
            game->handle_event(key);
            key.key.keysym.sym = SDLK_RETURN;
            key.key.keysym.mod = KMOD_NONE;
            game->handle_event(key);
            submitted = menu.url_input.get_text();
            if (!game->loading) {
                return "(nothing submitted)";
            }
        }
        game->wait_for_loading_task();
        std::lock_guard lock(game->state_lock);
        return game->loading_message;
    }

    ScratchDirectory fixtures;
    std::string submitted;
};

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST_F(BadInput, NothingAnAddressNamesIsRun) {
    // Every path of this server serves the song, so an address that reaches it loads.
    FaultServer server("whole", fixtures.file("song.wav"));
    ASSERT_TRUE(server.ok());
    const std::string marker = fixtures.file("marker");
    const std::string on_server = server.url("song.wav");
    struct Case {
        std::string address;
        Outcome outcome;
    };
    const Case cases[] = {
        {"--exec=touch " + marker, Outcome::Error},
        {"--exec touch " + marker + " " + on_server, Outcome::Error},
        {"-o" + marker + " " + on_server, Outcome::Error},
        {"-", Outcome::Error},
        {"$(touch " + marker + ")", Outcome::Error},
        {"`touch " + marker + "`", Outcome::Error},
        {on_server + ";touch " + marker, Outcome::Loaded},
        {on_server + "?q=$(touch%20" + marker + ")", Outcome::Loaded},
        // yt-dlp escapes the spaces into the path, and this server serves every path.
        {on_server + " && touch " + marker, Outcome::Loaded},
        {on_server + " | touch " + marker, Outcome::Loaded},
        {"\"" + on_server + "\" '" + marker + "'", Outcome::Error},
        {"http://127.0.0.1:9/a b\\\"c'd", Outcome::Error},
        // Pasted from a clipboard with line breaks and tabs: the field joins the lines.
        {"  " + on_server.substr(0, 12) + "\n" + on_server.substr(12) + "\r\n\t", Outcome::Loaded},
        {"\ntouch " + marker + "\n", Outcome::Error},
        // 250 emoji, cut to the field's 200 characters.
        {repeat("\xF0\x9F\x8E\xB5", 250), Outcome::Error},
        // Right-to-left text, and an override mark (a format character the field drops).
        {"\xD7\xA9\xD7\x99\xD7\xA8 \xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89",
         Outcome::Error},
        {"\xE2\x80\xAE" + on_server, Outcome::Loaded},
        // yt-dlp refuses local files, so no file of this machine ever becomes a song.
        {"file:///etc/passwd", Outcome::Error},
        {"file://" + fixtures.file("song.wav"), Outcome::Error},
    };
    for (const Case& c : cases) {
        const std::string status = paste_and_submit(c.address);
        std::cout << "[" << submitted.substr(0, 80) << "] -> " << status.substr(0, 160) << "\n";
        if (c.outcome == Outcome::Loaded) {
            EXPECT_EQ(status, "Ready!") << submitted;
        } else {
            const bool clear = status.rfind("Error: ", 0) == 0 || status == DOWNLOAD_FAILED;
            EXPECT_TRUE(clear && status.size() > 7) << submitted << " -> " << status;
        }
        EXPECT_FALSE(std::filesystem::exists(marker)) << submitted;
        EXPECT_LE(unicode::length(submitted), 200u);
        EXPECT_EQ(submitted.find_first_of("\n\r\t"), std::string::npos);
    }
    // No line of /etc/passwd was ever decoded as a song: only the addresses on the server were.
    EXPECT_EQ(game->audio->song_length(), 88200u);
}

// yt-dlp stand-in that prints `metadata` when asked to resolve and "downloads" by copying the
// test song to the cache file name in its working directory.
std::string fake_extractor(const std::string& metadata_file, const std::string& song) {
    return "for arg in \"$@\"; do\n"
           "  if [ \"$arg\" = --dump-single-json ]; then cat '" +
           metadata_file +
           "'; exit 0; fi\n"
           "done\n"
           "cp '" +
           song + "' vantorix_audio_cache.wav\n";
}

TEST_F(BadInput, HugeMissingOrWronglyTypedMetadataGivesDefaults) {
    const std::string huge_title(200'000, 'W');
    struct Case {
        std::string name;
        std::string metadata;
        Outcome outcome;
        std::string title;
        std::string uploader;
        double duration;
    };
    const Case cases[] = {
        {"huge title", "{\"title\": \"" + huge_title + "\", \"duration\": 2}", Outcome::Loaded,
         huge_title, "Unknown", 2},
        {"missing fields", "{}", Outcome::Loaded, "Unknown", "Unknown", 180},
        {"wrong types",
         "{\"title\": 42, \"duration\": \"long\", \"uploader\": [\"x\"], \"formats\": \"none\", "
         "\"extractor\": null, \"url\": {}, \"thumbnail\": false}",
         Outcome::Loaded, "Unknown", "Unknown", 180},
        {"formats of odd shapes",
         "{\"formats\": [null, 3, \"x\", {\"acodec\": 1, \"vcodec\": \"none\", \"url\": 5}, {}]}",
         Outcome::Loaded, "Unknown", "Unknown", 180},
        {"control characters", "{\"title\": \"a\\u0000b\\u001b[31mc\\n\"}", Outcome::Loaded,
         std::string("a\0b\x1b[31mc\n", 10), "Unknown", 180},
        {"not an object", "[1, 2, 3]", Outcome::Error, "", "", 0},
        {"truncated", "{\"title\": \"T", Outcome::Error, "", "", 0},
        {"nesting too deep", std::string(100'000, '[') + std::string(100'000, ']'), Outcome::Error,
         "", "", 0},
    };
    FakeBin fake;
    const std::string real_path = std::getenv("PATH");
    for (const Case& c : cases) {
        const std::string metadata_file = fixtures.file("metadata.json");
        std::ofstream(metadata_file, std::ios::trunc) << c.metadata;
        fake.script("yt-dlp", fake_extractor(metadata_file, fixtures.file("song.wav")));
        const ScopedEnvironment path("PATH", fake.path() + ":" + real_path);
        {
            std::lock_guard lock(game->state_lock);
            game->menu->audio_info.reset();
        }
        const std::string status = paste_and_submit("https://example.invalid/song");
        std::cout << c.name << " -> " << status.substr(0, 120) << "\n";
        std::lock_guard lock(game->state_lock);
        if (c.outcome == Outcome::Error) {
            EXPECT_EQ(status.rfind("Error: ", 0), 0u) << c.name << ": " << status;
            EXPECT_FALSE(game->menu->audio_info.has_value()) << c.name;
            continue;
        }
        EXPECT_EQ(status, "Ready!") << c.name;
        ASSERT_TRUE(game->menu->audio_info.has_value()) << c.name;
        EXPECT_EQ(game->menu->audio_info->title, c.title) << c.name;
        EXPECT_EQ(game->menu->audio_info->uploader, c.uploader) << c.name;
        EXPECT_EQ(game->menu->audio_info->duration.value, c.duration) << c.name;
        // The screens that show the song draw whatever it holds.
        for (MenuState screen : {MenuState::UrlInput, MenuState::CharacterSelect,
                                 MenuState::LevelSelect, MenuState::Results}) {
            game->menu->state = screen;
            game->draw();
        }
        // The metadata's duration stands until the decoded song replaces it (2 s).
        EXPECT_NEAR(game->audio->duration.load(), 2.0, 1e-3) << c.name;
    }
}

}  // namespace
