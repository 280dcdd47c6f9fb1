// vantorix_screens: renders one screen of the game, put into a named state, to a PNG.
//   vantorix_screens <screen-name> <out.png>
//   vantorix_screens --list
// Runs headless on SDL's dummy video and audio drivers.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/random.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

// Fixed, so the starfield and every other random detail are the same on every run.
constexpr std::uint64_t SCREEN_SEED = 1;

int print_usage() {
    std::cerr << "usage: vantorix_screens <screen-name> <out.png>\n"
                 "       vantorix_screens --list\n";
    return 2;
}

void list_screens() {
    for (const auto& [name, entry] : registered_screens()) {
        std::cout << name << "  " << entry.description << '\n';
    }
}

// The canvas pixels as they are (ARGB8888, opaque) written as a PNG.
bool save_png(Canvas& frame, const std::string& path) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        frame.pixels(), frame.width(), frame.height(), 32,
        frame.width() * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return false;
    }
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

int render_screen(const std::string& name, const std::string& path) {
    const auto& screens = registered_screens();
    const auto found = screens.find(name);
    if (found == screens.end()) {
        std::cerr << "vantorix_screens: no screen named '" << name << "' (see --list)\n";
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_random::seed(SCREEN_SEED);
    Game game;
    found->second.setup(game);
    game.draw();
    if (!save_png(game.screen, path)) {
        std::cerr << "vantorix_screens: cannot write " << path << ": " << SDL_GetError() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        list_screens();
        return 0;
    }
    if (argc != 3) {
        return print_usage();
    }
    try {
        return render_screen(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "vantorix_screens: " << error.what() << '\n';
        return 1;
    }
}
