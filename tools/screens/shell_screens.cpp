// Screens of the game shell: the empty play scene, the loading overlay (analysing, and
// downloading with its cancel hint) and the health notice of the first start.
#include <memory>

#include "screen_registry.h"
#include "shell/game.h"

namespace {

// Play entered from the menu as "START LEVEL" enters it, with no song loaded: the first frame
// of a level with no obstacles, no particles and an empty progress bar.
void enter_empty_play(Game& game) {
    game.menu->state = MenuState::LevelSelect;
    game.menu->start_transition(MenuState::Playing);
    // A fade darkens for 32 updates; the bound keeps a broken menu from hanging the tool.
    for (int frame = 0; frame < 64 && game.state != PlayState::Playing; ++frame) {
        game.update();
    }
}

// The loading overlay over the address screen, halfway through the analysis, two dots.
void show_loading(Game& game) {
    game.menu->state = MenuState::UrlInput;
    game.menu->ticks_ms = [] { return std::uint64_t{1000}; };
    game.loading = true;
    game.loading_message = "Analyzing frequencies...";
    game.loading_progress = 0.8;
}

// The overlay while a song of known size downloads: the bar between 0.3 and 0.6, the bytes in
// the status, and the cancel hint under the bar.
void show_downloading(Game& game) {
    game.menu->state = MenuState::UrlInput;
    game.menu->ticks_ms = [] { return std::uint64_t{1000}; };
    game.loading = true;
    game.loading_message = "Downloading audio... 42% (3.1 of 7.4 MiB)";
    game.loading_progress = 0.3 + 0.3 * 0.42;
    game.load_control = std::make_shared<LoadControl>();
}

const bool play_empty_registered = register_screen(
    "play_empty", "the first frame of a level entered from the menu with no song: empty tunnel",
    enter_empty_play);
const bool loading_registered = register_screen(
    "loading", "the loading overlay at 80 % over the song address screen", show_loading);
const bool downloading_registered = register_screen(
    "loading_download", "the loading overlay during a download, with \"Esc to cancel\"",
    show_downloading);
const bool health_notice_registered =
    register_screen("health_notice", "the health notice of the first start, over everything",
                    [](Game& game) { game.show_health_notice(); });

}  // namespace
