// vantorix_screens: renders one screen of the game, put into a named state, to a PNG, or checks
// the layout of screens.
//   vantorix_screens <screen-name> <out.png>
//   vantorix_screens --list
//   vantorix_screens --check [screen-name...]   every screen when none is named
// Runs headless on SDL's dummy video and audio drivers.
#include <SDL.h>
#include <SDL_image.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "layout_check.h"
#include "obstacle_contrast.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

int print_usage() {
    std::cerr << "usage: vantorix_screens <screen-name> <out.png>\n"
                 "       vantorix_screens --list\n"
                 "       vantorix_screens --check [screen-name...]\n";
    return 2;
}

void list_screens() {
    for (const auto& [name, entry] : registered_screens()) {
        std::cout << name << "  " << entry.description << '\n';
    }
}

const ScreenEntry* find_screen(const std::string& name) {
    const auto& screens = registered_screens();
    const auto found = screens.find(name);
    if (found == screens.end()) {
        std::cerr << "vantorix_screens: no screen named '" << name << "' (see --list)\n";
        return nullptr;
    }
    return &found->second;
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
    const ScreenEntry* screen = find_screen(name);
    if (screen == nullptr) {
        return 2;
    }
    const std::unique_ptr<Game> game = draw_screen(*screen, false);
    if (!save_png(game->screen, path)) {
        std::cerr << "vantorix_screens: cannot write " << path << ": " << SDL_GetError() << '\n';
        return 1;
    }
    return 0;
}

// Prints each screen's collisions and, over the play scene, its faint texts and obstacles; 1
// when any.
int check_screens(std::vector<std::string> names) {
    if (names.empty()) {
        for (const auto& [name, entry] : registered_screens()) {
            names.push_back(name);
        }
    }
    int status = 0;
    for (const std::string& name : names) {
        const ScreenEntry* screen = find_screen(name);
        if (screen == nullptr) {
            return 2;
        }
        const std::unique_ptr<Game> game = draw_screen(*screen, true);
        std::vector<std::string> faults = layout_faults(game->screen.layout());
        if (game->state != PlayState::Menu) {
            const std::vector<std::string> faint = faint_texts(game->screen, game->screen.layout());
            faults.insert(faults.end(), faint.begin(), faint.end());
            const std::vector<std::string> hidden = faint_obstacles(*game);
            faults.insert(faults.end(), hidden.begin(), hidden.end());
        }
        for (const std::string& fault : faults) {
            std::cout << name << ": " << fault << '\n';
        }
        status = faults.empty() ? status : 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "--list") {
            list_screens();
            return 0;
        }
        if (!args.empty() && args[0] == "--check") {
            return check_screens({args.begin() + 1, args.end()});
        }
        if (args.size() != 2) {
            return print_usage();
        }
        return render_screen(args[0], args[1]);
    } catch (const std::exception& error) {
        std::cerr << "vantorix_screens: " << error.what() << '\n';
        return 1;
    }
}
