// The stored form of the settings, and its tolerant reading.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "profile/settings.h"

namespace {

// Stores every setting under its own key and reads them back one at a time over a default
// Settings. A member that fails its check leaves just that setting at its default. Both directions
// share these keys, so changing one makes values already stored under the old name read as
// missing.
constexpr const char* VOLUME_KEY = "music_volume_percent";
constexpr const char* OFFSET_KEY = "audio_offset_ms";
constexpr const char* DIFFICULTY_KEY = "difficulty";
constexpr const char* NO_FAIL_KEY = "no_fail";
constexpr const char* FULL_SCREEN_KEY = "full_screen";
constexpr const char* CALM_VISUALS_KEY = "calm_visuals";
constexpr const char* NOTICE_DISMISSED_KEY = "health_notice_dismissed";

// The member as a whole number in [low, high] on the step's grid, or none.
std::optional<int> stepped_integer(const nlohmann::json& stored, const char* key, int low, int high,
                                   int step) {
    const auto member = stored.find(key);
    if (member == stored.end() || !member->is_number()) {
        return std::nullopt;
    }
    // Read as a double so that fractions and huge numbers can be checked against the range before
    // any conversion to int.
    const double value = member->get<double>();
    if (!std::isfinite(value) || value < low || value > high) {
        return std::nullopt;
    }
    // Halves round away from zero: with a step of 10, 84 gives 80, 85 gives 90 and -15 gives -20.
    // The result stays in range only because both bounds are multiples of the step, which new
    // limits must keep to.
    return static_cast<int>(std::lround(value / step)) * step;
}

// The member when it is a boolean; else `flag` keeps its value.
void read_flag(const nlohmann::json& stored, const char* key, bool& flag) {
    const auto member = stored.find(key);
    // Nothing is converted: a stored 1 or "true" leaves the flag as it was.
    if (member != stored.end() && member->is_boolean()) {
        flag = member->get<bool>();
    }
}

std::string stored_difficulty(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Steady:
            return "steady";
        case Difficulty::Relaxed:
            return "relaxed";
        // Intense leaves the switch for the final return, which also gives any value outside the
        // named ones a valid text.
        case Difficulty::Intense:
            break;
    }
    return "intense";
}

std::optional<Difficulty> difficulty_from(const nlohmann::json& stored) {
    const auto member = stored.find(DIFFICULTY_KEY);
    if (member == stored.end() || !member->is_string()) {
        return std::nullopt;
    }
    // Compares against the text that stored_difficulty writes, so the names exist in one place. A
    // new difficulty needs a case there and an entry in this list, or it is stored but not
    // recognised when read. The match is exact: "Steady" with a capital finds nothing.
    for (const Difficulty d : {Difficulty::Intense, Difficulty::Steady, Difficulty::Relaxed}) {
        if (member->get<std::string>() == stored_difficulty(d)) {
            return d;
        }
    }
    return std::nullopt;
}

}  // namespace

nlohmann::json settings_to_json(const Settings& settings) {
    // Defaults are written too, so a later change of a default does not alter settings already
    // stored.
    return {{VOLUME_KEY, settings.music_volume_percent},
            {OFFSET_KEY, settings.audio_offset_ms},
            {DIFFICULTY_KEY, stored_difficulty(settings.difficulty)},
            {NO_FAIL_KEY, settings.no_fail},
            {FULL_SCREEN_KEY, settings.full_screen},
            {CALM_VISUALS_KEY, settings.calm_visuals},
            {NOTICE_DISMISSED_KEY, settings.health_notice_dismissed}};
}

Settings settings_from_json(const nlohmann::json& stored) {
    Settings settings;
    if (!stored.is_object()) {
        return settings;
    }
    // The fallback is the field's own current value, still the default from the struct, so
    // defaults are not repeated here. A stored 250 is out of range and leaves the volume at 100;
    // it is not cut down to the limit.
    settings.music_volume_percent =
        stepped_integer(stored, VOLUME_KEY, 0, Settings::MAX_VOLUME, Settings::VOLUME_STEP)
            .value_or(settings.music_volume_percent);
    settings.audio_offset_ms = stepped_integer(stored, OFFSET_KEY, Settings::MIN_OFFSET_MS,
                                               Settings::MAX_OFFSET_MS, Settings::OFFSET_STEP_MS)
                                   .value_or(settings.audio_offset_ms);
    settings.difficulty = difficulty_from(stored).value_or(settings.difficulty);
    read_flag(stored, NO_FAIL_KEY, settings.no_fail);
    read_flag(stored, FULL_SCREEN_KEY, settings.full_screen);
    read_flag(stored, CALM_VISUALS_KEY, settings.calm_visuals);
    read_flag(stored, NOTICE_DISMISSED_KEY, settings.health_notice_dismissed);
    return settings;
}
