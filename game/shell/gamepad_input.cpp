// What a game controller does outside the menus: Start pauses and resumes play, A retries and B
// leaves after a game over, B cancels a song load, and a controller unplugged in flight pauses
// the level. The menus' own use of the D-pad, A and B is in the menu.
#include "shell/game.h"

bool Game::_handle_pad_press(gamepad::Button button) {
    using gamepad::Button;
    menu->focus_visible = true;  // the player is on the controller: the menus show their focus
    if (state == PlayState::Playing) {
        if (game_over && button == Button::South) {
            retry_level();
        } else if (game_over && button == Button::East) {
            return_to_menu(MenuState::LevelSelect);
        } else if (!game_over && button == Button::Start) {
            pause_game();
        }
        return true;  // nothing else of a controller acts in flight
    }
    if (state == PlayState::Paused && button == Button::Start) {
        resume_game();
        return true;
    }
    if (state == PlayState::Menu && loading && button == Button::East) {
        cancel_loading();
        return true;
    }
    return false;
}

void Game::_handle_pad_device(const SDL_Event& event) {
    const gamepad::Change change = controllers.handle_device_event(event);
    // A pad that drops out in flight would leave the ship unsteered: stop where the player is.
    if (change == gamepad::Change::Removed && state == PlayState::Playing && !game_over) {
        pause_game();
    }
}

SteeringKeys Game::_held_steering() const {
    SteeringKeys keys = read_steering_keys();
    const gamepad::Directions pad = controllers.held();
    keys.left = keys.left || pad.left;
    keys.right = keys.right || pad.right;
    keys.up = keys.up || pad.up;
    keys.down = keys.down || pad.down;
    return keys;
}
