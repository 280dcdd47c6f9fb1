// The game's entry point: the game itself reads no command line.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "constants.h"
#include "platform/crash/crash_report.h"
#include "shell/game.h"
#include "version.h"

int main() {
    crash_report::install();
    // The first console line names the version, so a bug report's console says which game it was.
    std::cout << TITLE << ' ' << VERSION << std::endl;
    end_frame_loop_on_signals();
    std::unique_ptr<Game> game;
    try {
        game = std::make_unique<Game>();
    } catch (const std::exception& error) {
        // No video or no audio mixer: the game cannot start.
        std::cerr << "Vantorix cannot start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    // Only the game itself greets a new player with the notice; tests and tools build their own.
    if (!game->profile->settings().health_notice_dismissed) {
        game->show_health_notice();
    }
    // Never returns: cleanup() ends the process without destroying the Game.
    game->run();
}
