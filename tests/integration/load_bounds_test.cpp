// The bounds of a load, with the real yt-dlp and ffmpeg against misbehaving loopback servers:
// songs at the edges of length, a response that never ends, the player's cancel, a load that
// ends during a level, and the preview and old-extractor texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio/loaded_song.h"
#include "support/fault_fixtures.h"
#include "support/menu_test_events.h"

namespace {

using namespace fault_test;
using acquire_test::eventually;

using LoadBounds = GameWithOwnTemporaryDirectory;

// Resets the process's peak resident size, so the next reading covers what follows only.
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return -1;
}

// A song at an edge of length, served whole and loaded through the engine's download,
// conversion, decoding, band filter and pattern generation.
struct LengthCase {
    std::string name;
    std::string duration;  // in sox's notation
    bool silent;
    int rate;
    std::size_t samples;  // 0: refused
    bool has_patterns;
};

void load_songs_of_lengths(const std::vector<LengthCase>& cases) {
    ScratchDirectory fixtures;
    ASSERT_TRUE(fixtures.ok());
    for (const LengthCase& c : cases) {
        const std::string file = fixtures.file("song.wav");
        ASSERT_TRUE(make_wav(file, c.duration, c.silent, c.rate)) << c.name;
        FaultServer server("whole", file);
        ASSERT_TRUE(server.ok());

        AudioEngine engine;
        reset_peak_memory();
        testing::internal::CaptureStdout();
        const AcquireResult acquired = engine.download_audio_preview(server.url());
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.samples == 0) {
            ASSERT_FALSE(acquired.ok()) << c.name;
            EXPECT_EQ(acquired.failure->cause, FailureCause::TooLong);
            EXPECT_EQ(printed, "Download failed: The song is longer than 60 minutes\n");
            engine.cleanup();
            continue;
        }
        ASSERT_TRUE(acquired.ok()) << c.name << ": " << printed;
        engine.publish_song(acquired.song);
        const std::size_t samples = engine.song_length();
        EXPECT_EQ(samples, c.samples) << c.name;
        EXPECT_EQ(acquired.song_seconds, static_cast<double>(c.samples) / 44100) << c.name;
        std::size_t patterns = 0;
        for (int band = 0; band < 4; ++band) {
            patterns += engine.generate_obstacle_patterns(band).size();
            EXPECT_EQ(engine.get_filtered_audio(band)->size(), playable_length(samples, 2048))
                << c.name << " band " << band;
        }
        EXPECT_EQ(patterns > 0, c.has_patterns) << c.name << ": " << patterns << " patterns";
        const long peak = peak_memory_mib();
        testing::Test::RecordProperty(c.name + " peak MiB", static_cast<int>(peak));
        std::cout << c.name << ": " << samples << " samples, " << patterns
                  << " patterns, peak resident memory " << peak << " MiB\n";
        engine.cleanup();
    }
}

TEST(SongLengths, OneSampleAndSilenceLoad) {
    load_songs_of_lengths({
        {"one sample", "1s", false, 44100, 1, false},
        {"silence", "5", true, 44100, 220'500, false},
    });
}

// 6 kHz WAVs, so an hour stays under the 50 MiB download cap.
TEST(SongLengths, AnHourLoadsAndSixtyOneMinutesAreRefused) {
    load_songs_of_lengths({
        {"sixty minutes", "3600", false, 6000, 158'760'000, true},
        {"sixty-one minutes", "3660", false, 6000, 0, false},
    });
}

// A server that sends audio without end and without a length: yt-dlp's own size check never
// sees a length, so the file-size limit on the child is what stops it, at 50 MiB.
TEST_F(LoadBounds, AnEndlessResponseFailsAtTheSizeCap) {
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    FaultServer endless("endless", fixtures.file("song.wav"));
    ASSERT_TRUE(endless.ok());
    submit(endless.url());
    std::uintmax_t most = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (true) {
        {
            std::lock_guard lock(game->state_lock);
            if (!game->loading) {
                break;
            }
            if (std::chrono::steady_clock::now() > give_up) {
                game->cancel_loading();
                FAIL() << "the download did not stop; the directory holds " << most << " bytes";
            }
        }
        most = std::max(most, bytes_under(private_directory()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    game->wait_for_loading_task();
    std::cout << "largest size of the private directory: " << most << " bytes\n";
    EXPECT_EQ(game->loading_message, "Error: The song is larger than 50 MiB");
    EXPECT_GE(most, 40u * 1024 * 1024) << "the directory was not watched while it filled";
    EXPECT_LE(most, 64u * 1024 * 1024);
    EXPECT_TRUE(running_helpers().empty());
    EXPECT_TRUE(files_under(private_directory()).empty());
}

// Escape while a slowly served song downloads: within a second no child runs and no file is
// left; the earlier song, its descriptor and the address field stay as they were.
TEST_F(LoadBounds, EscapeCancelsADownloadWithinASecond) {
    ASSERT_TRUE(make_wav(fixtures.file("song.wav"), "2"));
    ASSERT_TRUE(make_wav(fixtures.file("slow.wav"), "40"));
    FaultServer good("whole", fixtures.file("song.wav"));
    FaultServer slow("slow", fixtures.file("slow.wav"), 200'000);
    ASSERT_TRUE(good.ok() && slow.ok());
    ASSERT_EQ(load(good.url()), "Ready!");

    {
        std::lock_guard lock(game->state_lock);
        game->menu->state = MenuState::UrlInput;
        game->menu->url_input.text = slow.url();
    }
    submit(slow.url());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(game->state_lock);
        return game->loading_message.find("% (") != std::string::npos;
    })) << game->loading_message;
    ASSERT_FALSE(files_under(private_directory()).empty()) << "no partial file to remove";
    ASSERT_FALSE(running_helpers().empty());

    {
        std::lock_guard lock(game->state_lock);
        game->handle_event(key_event(SDLK_ESCAPE));
        EXPECT_FALSE(game->loading);
        EXPECT_EQ(game->loading_message, "Loading cancelled");
        EXPECT_EQ(game->menu->load_notice, "Loading cancelled");
        EXPECT_EQ(game->menu->url_input.text, slow.url());
    }
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually(
        [&] { return running_helpers().empty() && files_under(private_directory()).empty(); },
        std::chrono::seconds(1)))
        << "after a second: " << running_helpers().size() << " children, "
        << files_under(private_directory()).size() << " files";
    std::cout << "children gone and files removed "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count()
              << " s after Escape\n";
    game->wait_for_loading_task();
    EXPECT_EQ(game->loading_message, "Loading cancelled");
    EXPECT_EQ(game->audio->song_length(), 88200u);
    EXPECT_EQ(game->audio->duration.load(), 2.0);
    EXPECT_EQ(game->menu->audio_info->title, "song");
}

// A load that ends while a level plays changes nothing of that level: its playback, length and
// patterns stay, and it completes on time although the new song is shorter than the position.
// The next level start takes the new song. On a slow machine the level is paused halfway (as a
// player may) until the load has ended, so that it always ends within the level.
TEST_F(LoadBounds, ALoadEndingDuringALevelLeavesThatLevelAsItWas) {
    ASSERT_TRUE(acquire_test::make_tone_wav(fixtures.file("long.wav"), 44100, 1, 40, {100}));
    ASSERT_TRUE(make_wav(fixtures.file("short.wav"), "1"));
    FaultServer long_song("whole", fixtures.file("long.wav"));
    FaultServer short_song("whole", fixtures.file("short.wav"));
    ASSERT_TRUE(long_song.ok() && short_song.ok());
    ASSERT_EQ(load(long_song.url()), "Ready!");

    std::unique_lock lock(game->state_lock);
    game->player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game->menu->set_player(game->player);
    game->start_level(0);
    game->player->invulnerable = 1'000'000;  // the level must run to its end
    const SharedSamples playing = game->audio->audio_buffer();
    const double level_duration = game->level_duration;
    const std::size_t level_patterns = game->level_patterns.size();
    ASSERT_DOUBLE_EQ(level_duration, 10.0);
    ASSERT_GT(level_patterns, 0u);
    game->load_song_from_url(short_song.url());

    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + std::chrono::seconds(120);
    Clock::duration played{};         // wall time the level spent playing, pauses left out
    std::optional<double> loaded_at;  // the level's clock when the load ended
    while (!game->level_complete && Clock::now() < give_up) {
        const bool was_playing = game->state == PlayState::Playing;
        const auto frame_start = Clock::now();
        lock.unlock();
        game->run_frame();
        lock.lock();
        if (was_playing) {
            played += Clock::now() - frame_start;
        }
        if (!loaded_at && !game->loading) {
            loaded_at = game->level_time;
            if (game->state == PlayState::Paused) {
                game->resume_game();
            }
        } else if (!loaded_at && game->state == PlayState::Playing &&
                   game->level_time > level_duration / 2) {
            game->pause_game();
        }
        EXPECT_EQ(game->audio->audio_buffer(), playing);
        EXPECT_EQ(game->level_duration, level_duration);
        EXPECT_EQ(game->level_patterns.size(), level_patterns);
    }
    const double played_seconds = std::chrono::duration<double>(played).count();
    std::cout << "the load ended at " << loaded_at.value_or(-1) << " s of the level; the level "
              << "completed after " << played_seconds << " s of play\n";
    ASSERT_TRUE(loaded_at.has_value()) << "the load did not end";
    EXPECT_LT(*loaded_at, level_duration);
    EXPECT_EQ(game->loading_message, "Ready!");
    EXPECT_EQ(game->audio->duration.load(), 1.0) << "the new song was published";
    ASSERT_TRUE(game->level_complete) << "the level never completed";
    EXPECT_GE(played_seconds, level_duration - 0.5);
    EXPECT_LT(played_seconds, level_duration + 3.0);

    game->start_level(0);
    EXPECT_DOUBLE_EQ(game->level_duration, 0.25);
    EXPECT_NE(game->audio->audio_buffer(), playing);
    game->audio->stop_audio();
}

// Today's date as yt-dlp writes its version.
std::string version_of_today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y.%m.%d", std::gmtime(&now));
    return text;
}

// What the player is told by fake extractors: a 30-second preview of a longer track loads with
// a note; a YouTube failure names an extractor more than six months old.
TEST_F(LoadBounds, PreviewAndOldExtractorTexts) {
    ASSERT_TRUE(make_wav(fixtures.file("preview.wav"), "30"));
    std::ofstream(fixtures.file("track.json")) << R"({"title": "Track", "duration": 213})";
    FakeBin preview;
    preview.script("yt-dlp",
                   fake_extractor(fixtures.file("track.json"), fixtures.file("preview.wav")));
    const std::string real_path = std::getenv("PATH");
    {
        const ScopedEnvironment path("PATH", preview.path() + ":" + real_path);
        EXPECT_EQ(load("https://soundcloud.com/artist/track"),
                  "Ready! Only a 30-second preview is available for this track");
        EXPECT_EQ(game->menu->load_notice, "Only a 30-second preview is available for this track");
    }

    const std::string failure =
        "echo 'ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you are not a bot' >&2; exit 1";
    struct Case {
        std::string version;
        std::string url;
        bool hint;
    };
    const Case cases[] = {
        {"2020.01.01", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"2020.01.01", "https://music.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {version_of_today(), "https://www.youtube.com/watch?v=dQw4w9WgXcQ", false},
        {"2020.01.01", "https://soundcloud.com/artist/track", false},
    };
    for (const Case& c : cases) {
        FakeBin old;
        old.script("yt-dlp",
                   "[ \"$1\" = --version ] && { echo " + c.version + "; exit 0; }\n" + failure);
        const ScopedEnvironment path("PATH", old.path() + ":" + real_path);
        const std::string status = load(c.url);
        const std::string hint = "This yt-dlp (" + c.version +
                                 ") is too old for YouTube. Debian 12: sudo apt install -t "
                                 "bookworm-backports yt-dlp; elsewhere: pipx install yt-dlp";
        EXPECT_EQ(status, "Error: Sign in to confirm you are not a bot" +
                              (c.hint ? " \u2014 " + hint : std::string()))
            << c.version << " " << c.url;
        EXPECT_EQ(game->menu->load_notice, c.hint ? hint : "");
    }
}

}  // namespace
