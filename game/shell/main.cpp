// The game's entry point: the game itself reads no command line.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "constants.h"
#include "shell/game.h"
#include "version.h"

int main() {
    // The first console line names the version, so a bug report's console says which game it was.
    std::cout << TITLE << ' ' << VERSION << std::endl;
    end_frame_loop_on_signals();
    const std::string settings_path = display_settings_path();
    const DisplaySettings settings = load_display_settings(settings_path);
    std::unique_ptr<Game> game;
    try {
        game = std::make_unique<Game>(settings);
    } catch (const std::exception& error) {
        // No video or no audio mixer: the game cannot start.
        std::cerr << "Vantorix cannot start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    game->on_display_settings_changed = [settings_path](const DisplaySettings& changed) {
        std::string error;
        if (!save_display_settings(settings_path, changed, error)) {
            std::cerr << "Cannot save the display settings: " << error << std::endl;
        }
    };
    if (!settings.health_notice_dismissed) {
        game->show_health_notice();
    }
    // Never returns: cleanup() ends the process without destroying the Game.
    game->run();
}
