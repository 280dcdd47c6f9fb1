// What the player chose about the picture: full screen, calm visuals, and whether the health
// notice was dismissed; read at start and written whenever one changes.
#pragma once

#include <string>

struct DisplaySettings {
    bool full_screen = false;
    // No camera shake, no white strobe on the ship, beat brightness at half, and a tunnel that
    // stands still behind the pause and game-over screens.
    bool calm_visuals = false;
    bool health_notice_dismissed = false;
};

// $XDG_CONFIG_HOME/vantorix/display.json, or ~/.config/vantorix/display.json; empty when
// neither variable names a folder.
std::string display_settings_path();
// The stored settings; the defaults for a missing, unreadable, oversized or damaged file, and a
// field of the wrong type keeps its default.
DisplaySettings load_display_settings(const std::string& path);
// Writes the settings whole: a crash mid-write leaves the old file or the new one, never a torn
// one. False, with the reason in `error`, when it cannot.
bool save_display_settings(const std::string& path, const DisplaySettings& settings,
                           std::string& error);
