// The player's settings: what the options screen changes and the game keeps between runs. A plain
// value; the JSON form is in settings_json.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "audio/difficulty.h"

struct Settings {
    static constexpr int VOLUME_STEP = 10;
    static constexpr int MAX_VOLUME = 100;
    static constexpr int OFFSET_STEP_MS = 10;
    static constexpr int MIN_OFFSET_MS = -200;
    static constexpr int MAX_OFFSET_MS = 500;

    // The level's playback only, in percent: 0-100 in steps of 10.
    int music_volume_percent = MAX_VOLUME;
    // Held back from the level clock, in ms: -200 to +500 in steps of 10; raised when what is
    // heard comes later than the sound system says (wireless headphones).
    int audio_offset_ms = 0;
    Difficulty difficulty = Difficulty::Intense;
    // The shield may reach zero without ending the level; such runs set no best.
    bool no_fail = false;
    // The window fills the display at the desktop's resolution.
    bool full_screen = false;
    // No camera shake, no white strobe on the ship, beat brightness at half, and a tunnel that
    // stands still behind the pause and game-over screens.
    bool calm_visuals = false;
    // The health notice of the first start was seen and dismissed.
    bool health_notice_dismissed = false;

    bool operator==(const Settings&) const = default;
};

// The settings as stored: {"music_volume_percent": 80, "audio_offset_ms": 120,
// "difficulty": "steady", "no_fail": false, "full_screen": true, "calm_visuals": false,
// "health_notice_dismissed": true}.
nlohmann::json settings_to_json(const Settings& settings);
// Settings from a stored object: a member that is missing, of the wrong type or out of range
// keeps its default; values between steps go to the nearest step.
Settings settings_from_json(const nlohmann::json& stored);
