// The registry of the screens tool's screens.
#include "screen_registry.h"

#include <stdlib.h>

#include <utility>

#include "platform/random.h"
#include "shell/game.h"

namespace {

// Fixed, so the starfield and every other random detail are the same on every run.
constexpr std::uint64_t SCREEN_SEED = 1;

// Built on first use: screens register from static initialisers in other files, whose order
// against this file's statics is unspecified.
std::map<std::string, ScreenEntry>& screen_table() {
    static std::map<std::string, ScreenEntry> table;
    return table;
}

}  // namespace

bool register_screen(const std::string& name, const std::string& description,
                     std::function<void(Game&)> setup) {
    screen_table()[name] = ScreenEntry{description, std::move(setup)};
    return true;
}

const std::map<std::string, ScreenEntry>& registered_screens() {
    return screen_table();
}

std::unique_ptr<Game> draw_screen(const ScreenEntry& screen, bool record_layout) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_random::seed(SCREEN_SEED);
    auto game = std::make_unique<Game>();
    // Screens show a player with nothing kept yet, whatever this computer's player keeps; the
    // screens that show kept things put them in this profile, which writes nowhere.
    game->profile = std::make_unique<Profile>("", "");
    game->_change_settings(game->profile->settings());
    game->_show_recent_songs();
    screen.setup(*game);
    game->screen.record_layout(record_layout);
    game->draw();
    return game;
}
