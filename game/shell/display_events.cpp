// What changes the display or stops play from outside the game: full screen (F11, Alt+Return),
// calm visuals (F9), and the window losing focus, being minimised or hidden, which pauses a
// level in the same frame.
#include "shell/game.h"

namespace {

bool is_full_screen_toggle(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) {
        return false;
    }
    const SDL_Keysym& key = event.key.keysym;
    const bool alt_return =
        (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
    return key.sym == SDLK_F11 || alt_return;
}

bool is_calm_visuals_toggle(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.sym == SDLK_F9;
}

// The player cannot be watching the level any more.
bool takes_the_window_away(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) {
        return false;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Game::_handle_display_event(const SDL_Event& event) {
    if (is_full_screen_toggle(event)) {
        set_full_screen(!profile->settings().full_screen);
        return true;
    }
    if (is_calm_visuals_toggle(event)) {
        set_calm_visuals(!calm_visuals());
        return true;
    }
    // Nothing resumes by itself: focus coming back leaves the pause screen up.
    if (takes_the_window_away(event) && state == PlayState::Playing && !game_over &&
        !level_complete) {
        pause_game();
    }
    return false;
}

void Game::set_full_screen(bool on) {
    Settings settings = profile->settings();
    settings.full_screen = on;
    _change_settings(settings);
}

void Game::set_calm_visuals(bool on) {
    Settings settings = profile->settings();
    settings.calm_visuals = on;
    _change_settings(settings);
}
