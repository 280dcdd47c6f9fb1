// What each screen of the game shows that no other screen does, as probes on a screenshot:
// titles matched against the game's own text rendering at their places, button fills, the
// pilot-select dots, the level-select marks, the pause screen's darkening. Also the readings
// the journey takes from the picture: the ship's place, the frame rate, the results' scores.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "support/e2e_screenshot.h"

namespace e2e {

// One screen: `problem` is empty when the screenshot shows it, else what it lacks.
struct ScreenCheck {
    std::string name;
    std::function<std::string(const Screenshot&)> problem;
};

// The main menu; with `play_hovered`, its "PLAY" button in the hover colour.
ScreenCheck main_menu(bool play_hovered = false);
// The song address screen; with `failure_shown`, also the failed load's text in red.
ScreenCheck song_address_screen(bool failure_shown = false);
ScreenCheck loading_overlay();
// Pilot select with craft `selected` shown and its selector dot lit.
ScreenCheck pilot_select(int selected);
// Level select with exactly the bands of `cleared` marked "CLEARED".
ScreenCheck level_select(const std::set<int>& cleared);
// The play scene (not paused, no game over) of a craft with `max_shield` shield points.
ScreenCheck play_scene(int max_shield);
// The debug overlay of a level of `band` in the play state `state` ("playing", "paused").
ScreenCheck debug_overlay(int band, const std::string& state);
// The pause screen over the darkened play scene.
ScreenCheck pause_screen();
ScreenCheck game_over_overlay();
ScreenCheck results_screen();

// Mean position of the ship's shield markers (window pixels), seen in play or, with
// `under_pause_screen`, darkened under the pause screen; nothing when none is seen.
std::optional<PointF> ship_markers(const Screenshot& shot, bool under_pause_screen = false);
// The debug overlay's frame rate ("FPS: xx.x"); nothing when it cannot be read.
std::optional<double> debug_fps(const Screenshot& shot);

struct Results {
    std::array<int, 4> scores{};
    int total = 0;
};
// The four band scores of the results screen, checked against their bars, and the total shown,
// checked to be their sum; nothing (and `problem` set) when they cannot be read or disagree.
std::optional<Results> read_results(const Screenshot& shot, std::string& problem);

}  // namespace e2e
