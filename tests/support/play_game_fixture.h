// A headless Game in a level of one band, for the level-play and overlay tests.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/audio_engine.h"
#include "support/headless_game.h"

class PlayGame : public HeadlessGame {
  protected:
    // Enters a level of `band` with a fresh ship of roster craft `craft`, as the menu does.
    void begin_level(int band, int craft = 0) {
        game->menu->selected_character = craft;
        game->player = std::make_shared<PlayerShip>(CHARACTERS[craft]);
        game->menu->set_player(game->player);
        game->start_level(band);
        game->dt = 1.0;
    }

    // Puts the playback position at `seconds`: a silent playback buffer that reaches past it
    // (the position is capped at what plays), with that many samples played. The level then
    // reads its clock from the playback, as it does with a song playing.
    void set_position(double seconds) {
        game->level_on_frame_clock = false;
        AudioEngine& audio = *game->audio;
        const auto played = static_cast<std::int64_t>(seconds * audio.sample_rate);
        if (static_cast<std::int64_t>(audio.audio_buffer()->size()) <= played) {
            audio.set_audio_buffer(
                std::make_shared<const SampleBuffer>(static_cast<std::size_t>(played) + 1, 0.0f));
        }
        audio.duration = 10000;
        audio.samples_played = played;
    }

    PlayerShip& ship() { return *game->player; }
};
