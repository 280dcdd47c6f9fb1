// Bad input from outside: hostile or odd song addresses pasted into the address field,
// configuration files planted for yt-dlp, and metadata that is huge, incomplete or wrongly typed.
// Nothing an address or a file names is ever run, an address that is not a web address reaches no
// program and a web address reaches yt-dlp as one argument after "--", nothing crashes, and every
// load ends with a clear status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/text/unicode.h"
#include "support/fault_fixtures.h"

namespace {

using namespace fault_test;

// Refused: not a web address, so refused before any program sees it.
enum class Outcome { Refused, Error, Loaded };

class BadInput : public HeadlessGame {
  protected:
    void SetUp() override {
        HeadlessGame::SetUp();
        ASSERT_TRUE(fixtures.ok());
        ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
        recorder.script("yt-dlp",
                        "eval \"before=\\${$(($# - 1))}\"; eval \"last=\\${$#}\"\n"
                        "printf '%s\\0' \"$before\" \"$last\" >> '" +
                            arguments_log + "'\nexec " + program_on_path("yt-dlp") + " \"$@\"");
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

    // The last two arguments of every yt-dlp run since the log was last removed.
    std::vector<std::string> recorded_arguments() const {
        std::ifstream log(arguments_log, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(log), {}};
        std::vector<std::string> arguments;
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
             start = end + 1) {
            arguments.push_back(text.substr(start, end - start));
        }
        return arguments;
    }

    ScratchDirectory fixtures;
    std::string submitted;
    const std::string arguments_log = fixtures.file("arguments");
    // The real yt-dlp behind a script that records its last two arguments.
    FakeBin recorder;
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
    const ScopedEnvironment path("PATH", recorder.path() + ":" + std::getenv("PATH"));
    const std::string marker = fixtures.file("marker");
    const std::string on_server = server.url("song.wav");
    struct Case {
        std::string address;
        Outcome outcome;
    };
    const Case cases[] = {
        {"--exec=touch " + marker, Outcome::Refused},
        {"--exec touch " + marker + " " + on_server, Outcome::Refused},
        {"-o" + marker + " " + on_server, Outcome::Refused},
        {"-", Outcome::Refused},
        {"$(touch " + marker + ")", Outcome::Refused},
        {"`touch " + marker + "`", Outcome::Refused},
        {on_server + ";touch " + marker, Outcome::Loaded},
        {on_server + "?q=$(touch%20" + marker + ")", Outcome::Loaded},
        // yt-dlp escapes the spaces into the path, and this server serves every path.
        {on_server + " && touch " + marker, Outcome::Loaded},
        {on_server + " | touch " + marker, Outcome::Loaded},
        {"\"" + on_server + "\" '" + marker + "'", Outcome::Refused},
        {"http://127.0.0.1:9/a b\\\"c'd", Outcome::Error},
        // Pasted from a clipboard with line breaks and tabs: the field joins the lines.
        {"  " + on_server.substr(0, 12) + "\n" + on_server.substr(12) + "\r\n\t", Outcome::Loaded},
        {"\ntouch " + marker + "\n", Outcome::Refused},
        // 250 emoji, cut to the field's 200 characters.
        {repeat("\xF0\x9F\x8E\xB5", 250), Outcome::Refused},
        // Right-to-left text, and an override mark (a format character the field drops).
        {"\xD7\xA9\xD7\x99\xD7\xA8 \xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89",
         Outcome::Refused},
        {"\xE2\x80\xAE" + on_server, Outcome::Loaded},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(arguments_log);
        const std::string status = paste_and_submit(c.address);
        std::cout << "[" << submitted.substr(0, 80) << "] -> " << status.substr(0, 160) << "\n";
        const std::vector<std::string> arguments = recorded_arguments();
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(status,
                      "Error: Only web addresses (http, https) or your own files can be loaded")
                << submitted;
            EXPECT_TRUE(arguments.empty()) << submitted << " reached yt-dlp";
        } else if (c.outcome == Outcome::Loaded) {
            EXPECT_EQ(status, "Ready!") << submitted;
        } else {
            const bool clear =
                status.rfind("Error: ", 0) == 0 || status.rfind("Failed to download audio", 0) == 0;
            EXPECT_TRUE(clear && status.size() > 7) << submitted << " -> " << status;
        }
        // What keeps a web address from being an option is that it always comes after "--",
        // whole.
        ASSERT_TRUE(c.outcome == Outcome::Refused || !arguments.empty()) << submitted;
        for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
            EXPECT_EQ(arguments[i], "--") << submitted;
            EXPECT_EQ(arguments[i + 1], submitted);
        }
        EXPECT_FALSE(std::filesystem::exists(marker)) << submitted;
        EXPECT_LE(unicode::length(submitted), 200u);
        EXPECT_EQ(submitted.find_first_of("\n\r\t"), std::string::npos);
    }
    // Only the addresses on the server were decoded as songs.
    EXPECT_EQ(game->audio->song_length(), 88200u);
}

// Configuration files that would add `--exec` to every run of yt-dlp, where yt-dlp looks for
// them: the game's --ignore-config keeps them out.
TEST_F(BadInput, ConfigurationFilesAddNoOptions) {
    FaultServer server("whole", fixtures.file("song.wav"));
    ASSERT_TRUE(server.ok());
    const std::string marker = fixtures.file("config-marker");
    const std::string option = "--exec \"touch " + marker + "\"\n";
    std::filesystem::create_directories(fixtures.file("config/yt-dlp"));
    std::ofstream(fixtures.file("config/yt-dlp/config")) << option;
    std::ofstream(fixtures.file("config/yt-dlp.conf")) << option;
    std::filesystem::create_directories(fixtures.file("home/.config/yt-dlp"));
    std::ofstream(fixtures.file("home/.config/yt-dlp/config")) << option;
    std::ofstream(fixtures.file("home/yt-dlp.conf")) << option;
    const ScopedEnvironment config("XDG_CONFIG_HOME", fixtures.file("config"));
    const ScopedEnvironment home("HOME", fixtures.file("home"));

    EXPECT_EQ(paste_and_submit(server.url()), "Ready!");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(BadInput, HugeMissingOrWronglyTypedMetadataGivesDefaults) {
    // 200,000 characters with direction overrides, isolates and controls between the letters.
    std::string huge_title;
    for (int i = 0; i < 25'000; ++i) {
        huge_title += "W\\u202eW\\u0007W\\u2066W\\u001b";
    }
    const std::string cut_title = std::string(99, 'W') + "\u2026";
    struct Case {
        std::string name;
        std::string metadata;
        Outcome outcome;
        std::string title;
        std::string uploader;
        std::optional<double> duration;
    };
    const Case cases[] = {
        {"huge title", "{\"title\": \"" + huge_title + "\", \"duration\": 2}", Outcome::Loaded,
         cut_title, "Unknown", 2},
        {"missing fields", "{}", Outcome::Loaded, "Unknown", "Unknown", std::nullopt},
        {"wrong types",
         "{\"title\": 42, \"duration\": \"long\", \"uploader\": [\"x\"], \"formats\": \"none\", "
         "\"extractor\": null, \"url\": {}, \"thumbnail\": false}",
         Outcome::Loaded, "Unknown", "Unknown", std::nullopt},
        {"formats of odd shapes",
         "{\"formats\": [null, 3, \"x\", {\"acodec\": 1, \"vcodec\": \"none\", \"url\": 5}, {}]}",
         Outcome::Loaded, "Unknown", "Unknown", std::nullopt},
        {"control characters", "{\"title\": \"a\\u0000b\\u001b[31mc\\n\"}", Outcome::Loaded,
         "ab[31mc", "Unknown", std::nullopt},
        {"durations no song has", "{\"duration\": 1e300, \"uploader\": \"U\"}", Outcome::Loaded,
         "Unknown", "U", std::nullopt},
        {"a duration past 2^63", "{\"duration\": 9223372036854775808}", Outcome::Loaded, "Unknown",
         "Unknown", std::nullopt},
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
        ASSERT_EQ(game->menu->audio_info->duration.has_value(), c.duration.has_value()) << c.name;
        if (c.duration) {
            EXPECT_EQ(game->menu->audio_info->duration->value, *c.duration) << c.name;
        }
        // What the screens draw is the cut title: a hundred glyphs at most, not a 350 MB surface.
        EXPECT_LE(unicode::length(game->menu->audio_info->title), 100u) << c.name;
        EXPECT_LT(TextRenderer::shared().measure("Loaded: " + game->menu->audio_info->title, 20).w,
                  2 * game->screen.width())
            << c.name;
        for (MenuState screen : {MenuState::UrlInput, MenuState::CharacterSelect,
                                 MenuState::LevelSelect, MenuState::Results}) {
            game->menu->state = screen;
            game->draw();
        }
        // The song's length comes from its samples (2 s), whatever the page says.
        EXPECT_NEAR(game->audio->duration.load(), 2.0, 1e-3) << c.name;
    }
}

}  // namespace
