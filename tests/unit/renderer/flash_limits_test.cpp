// The flash check: play frames rendered at 60 frames per second, in every band and in both the
// default and the calm visuals, from songs built to provoke flashing and from a real-length song,
// never hold more than three general or red flashes over a quarter of the screen in one second.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "profile/profile.h"
#include "support/flash_meter.h"
#include "support/flash_songs.h"
#include "support/play_game_fixture.h"

namespace {

constexpr int MAX_FLASHES = 3;

class FlashLimits : public PlayGame {
  protected:
    void SetUp() override {
        PlayGame::SetUp();
        // A profile that writes nowhere: calm visuals switched on here stay out of the suite's
        // settings, which every later game reads.
        game->profile = std::make_unique<Profile>("", "");
    }

    // Plays `seconds` of the level of `band` from the song as the frame loop would (frames of
    // 17, 17 and 16 ms, the live analysis on the samples heard), the ship flying straight so that
    // obstacles hit it, and meters every frame drawn.
    FlashMeter::Counts meter_level(const flash_songs::Song& song, int band, double seconds,
                                   bool calm) {
        AudioEngine& audio = *game->audio;
        audio.set_song_buffer(song.samples);
        game->obstacle_patterns.clear();
        for (int b = 0; b < BAND_COUNT; ++b) {
            game->obstacle_patterns.push_back(audio.generate_obstacle_patterns(b));
        }
        game->set_calm_visuals(calm);
        begin_level(band);
        // The test moves the level clock itself, frame by frame.
        audio.stop_audio();
        audio.set_audio_buffer(audio.get_filtered_audio(band));
        audio.samples_played = 0;
        audio.is_playing = true;

        FlashMeter meter(game->screen.width(), game->screen.height());
        constexpr std::array<int, 3> FRAME_MS = {17, 17, 16};
        const int frames = static_cast<int>(seconds * FPS);
        for (int frame = 0; frame < frames; ++frame) {
            const int ms = FRAME_MS[frame % FRAME_MS.size()];
            audio.samples_played += ms * audio.sample_rate / 1000;
            game->dt = ms / 16.67;
            // The shield never runs out, so the level goes on through every hit.
            game->player->shield = game->player->max_shield;
            game->update();
            game->draw();
            meter.add_frame(game->screen.pixels());
        }
        return meter.worst();
    }

    void expect_within_limits(const flash_songs::Song& song, double seconds, bool calm) {
        for (int band = 0; band < BAND_COUNT; ++band) {
            const FlashMeter::Counts worst = meter_level(song, band, seconds, calm);
            std::cout << (calm ? "calm    " : "default ") << song.name << ", band " << band + 1
                      << ": worst one second holds " << worst.general << " general and "
                      << worst.red << " red flashes" << std::endl;
            EXPECT_LE(worst.general, MAX_FLASHES)
                << song.name << ", band " << band + 1 << (calm ? ", calm" : "");
            EXPECT_LE(worst.red, MAX_FLASHES)
                << song.name << ", band " << band + 1 << (calm ? ", calm" : "");
        }
    }
};

TEST_F(FlashLimits, SongsBuiltToProvokeFlashingStayWithinTheLimitsInBothModes) {
    constexpr double SECONDS = 5;
    for (const flash_songs::Song& song :
         {flash_songs::kicks_170_bpm(SECONDS + 1), flash_songs::hi_hats_8_hz(SECONDS + 1),
          flash_songs::loud_silent_4_hz(SECONDS + 1)}) {
        for (bool calm : {false, true}) {
            expect_within_limits(song, SECONDS, calm);
        }
    }
}

// Fifteen seconds of each band's level of a 3-minute song (intro, verse, drop and break each
// 7.5 s long), once per mode.
TEST_F(FlashLimits, ARealLengthSongStaysWithinTheLimitsInBothModes) {
    const flash_songs::Song song = flash_songs::real_length_song(180);
    for (bool calm : {false, true}) {
        expect_within_limits(song, 15, calm);
    }
}

}  // namespace
