// Controller navigation of the menus: each screen's buttons in focus order, the D-pad moving the
// focus to the nearest button in its direction, A and B as clicks, and the focus ring.
#include <cmath>
#include <limits>

#include "menu/menu.h"

namespace {

// Turns controller and keyboard presses into focus moves and clicks on the current screen's
// buttons. _navigation_press reduces an event to one controller button; _handle_focus_event spends
// the directions on _move_focus, while South and East are left for _clicked to match against a
// given button. The focus is a raw pointer into MenuSystem's own widgets, kept with the screen it
// was taken for, and focused_button() renews it when the two disagree. Code that rebuilds a button
// vector must therefore reset focus_state_, as set_recent_songs does.
constexpr int FOCUS_RING_GAP = 5;
constexpr int FOCUS_RING_WIDTH = 3;
constexpr int FOCUS_RING_CORNER = 10;
// A button off to the side counts this many times its sideways distance when the D-pad picks
// the nearest one in a direction, so the one straight ahead wins over a closer one beside it.
constexpr double SIDEWAYS_WEIGHT = 2;

struct Centre {
    double x;
    double y;
};

Centre centre_of(const IRect& rect) {
    return {rect.x + rect.w / 2.0, rect.y + rect.h / 2.0};
}

// The direction's unit step on screen (y downwards).
Centre step_of(gamepad::Button direction) {
    switch (direction) {
        case gamepad::Button::Up:
            return {0, -1};
        case gamepad::Button::Down:
            return {0, 1};
        case gamepad::Button::Left:
            return {-1, 0};
        // Right, but also whatever is not a direction; _handle_focus_event checks is_direction
        // before it gets here.
        default:
            return {1, 0};
    }
}

bool is_direction(gamepad::Button button) {
    return button == gamepad::Button::Up || button == gamepad::Button::Down ||
           button == gamepad::Button::Left || button == gamepad::Button::Right;
}

}  // namespace

// The order matters twice: the first entry gets the focus on arrival, and of two equally good
// targets _move_focus keeps the earlier.
std::vector<Button*> MenuSystem::_focus_order() {
    switch (state) {
        case MenuState::MainMenu:
            return {&play_btn, &char_btn, &credits_btn, &options_btn};
        case MenuState::UrlInput: {
            std::vector<Button*> order = {&submit_btn, &back_btn};
            for (Button& recent : recent_buttons) {
                order.push_back(&recent);
            }
            return order;
        }
        case MenuState::CharacterSelect:
            return {&select_btn, &char_left_btn, &char_right_btn, &back_btn};
        case MenuState::LevelSelect: {
            std::vector<Button*> order = {&start_level_btn};
            for (Button& band : level_buttons) {
                order.push_back(&band);
            }
            order.push_back(&url_again_btn);
            order.push_back(&back_btn);
            return order;
        }
        case MenuState::Paused:
            return {&resume_btn, &quit_btn};
        case MenuState::Results:
            return {&replay_btn, &main_menu_btn};
        case MenuState::Credits:
            return {&back_btn};
        case MenuState::Options: {
            std::vector<Button*> order;
            for (OptionRow& row : option_rows) {
                // A switch's decrease button is neither drawn nor handled, so the focus must not
                // land on it.
                if (!row.is_switch) {
                    order.push_back(&row.decrease);
                }
                order.push_back(&row.increase);
            }
            order.push_back(&back_btn);
            return order;
        }
        case MenuState::Playing:
            return {};
    }
    return {};
}

// Every screen starts with its first button focused, each time it is entered.
Button* MenuSystem::focused_button() {
    // An empty focus_state_ differs from every state, so the first call, or the first after a
    // reset, picks the focus afresh.
    if (focus_state_ != state) {
        const std::vector<Button*> order = _focus_order();
        focus_ = order.empty() ? nullptr : order.front();
        focus_state_ = state;
    }
    return focus_;
}

void MenuSystem::_move_focus(gamepad::Button direction) {
    const Button* from = focused_button();
    if (from == nullptr) {
        return;
    }
    const Centre origin = centre_of(from->rect);
    const Centre step = step_of(direction);
    Button* nearest = nullptr;
    double nearest_score = std::numeric_limits<double>::infinity();
    for (Button* candidate : _focus_order()) {
        const Centre to = centre_of(candidate->rect);
        // The distance along the step; zero or less means level with the origin or behind it.
        const double ahead = (to.x - origin.x) * step.x + (to.y - origin.y) * step.y;
        if (candidate == from || !candidate->active || ahead <= 0) {
            continue;
        }
        // With a unit step this is the distance across it: for Down, (0, 1), it is the horizontal
        // offset alone.
        const double sideways = std::abs((to.x - origin.x) * step.y - (to.y - origin.y) * step.x);
        // Going down from (100, 100), a button at (100, 200) scores 100, while one at (140, 150)
        // scores 50 + 2 * 40 = 130 and loses although it is closer.
        const double score = ahead + SIDEWAYS_WEIGHT * sideways;
        if (score < nearest_score) {
            nearest = candidate;
            nearest_score = score;
        }
    }
    // With nothing ahead the focus stays put; it does not wrap round to the other side.
    if (nearest != nullptr) {
        focus_ = nearest;
    }
}

std::optional<gamepad::Button> MenuSystem::_navigation_press(const SDL_Event& event) const {
    if (const std::optional<gamepad::Button> pad = gamepad::pressed_button(event)) {
        return pad;
    }
    // Elsewhere these keys keep their own use: in the address field Return submits and Space is
    // typed.
    const bool keyboard_walks = state == MenuState::MainMenu || state == MenuState::Options;
    if (!keyboard_walks || event.type != SDL_KEYDOWN) {
        return std::nullopt;
    }
    switch (event.key.keysym.sym) {
        case SDLK_UP:
            return gamepad::Button::Up;
        case SDLK_DOWN:
            return gamepad::Button::Down;
        case SDLK_LEFT:
            return gamepad::Button::Left;
        case SDLK_RIGHT:
            return gamepad::Button::Right;
        case SDLK_RETURN:
        case SDLK_SPACE:
            return gamepad::Button::South;
        default:
            return std::nullopt;
    }
}

bool MenuSystem::_handle_focus_event(const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        // Only the ring goes; focus_ is kept, so the next direction continues from the same
        // button. Returning false lets the motion reach the buttons too.
        focus_visible = false;
        return false;
    }
    const std::optional<gamepad::Button> pressed = _navigation_press(event);
    if (!pressed) {
        return false;
    }
    focus_visible = true;
    if (is_direction(*pressed)) {
        _move_focus(*pressed);
        return true;
    }
    // South and East show the ring but are not used up, because _clicked still has to see them.
    return false;
}

bool MenuSystem::_clicked(Button& button, const SDL_Event& event) {
    // Runs before the other tests so that the button is offered every event, including those that
    // are no navigation press.
    if (button.handle_event(event)) {
        return true;
    }
    const std::optional<gamepad::Button> pressed = _navigation_press(event);
    if (!pressed || !button.active) {
        return false;
    }
    // Buttons are compared by address, so callers must pass the widget itself, not a copy. East
    // needs no focus: it works wherever the screen asks about back_btn.
    return (*pressed == gamepad::Button::South && &button == focused_button()) ||
           (*pressed == gamepad::Button::East && &button == &back_btn);
}

void MenuSystem::_draw_focus() {
    const Button* focused = focus_visible ? focused_button() : nullptr;
    if (focused == nullptr || !focused->active) {
        return;
    }
    // The gap is added on both sides: a 200 by 50 button at (100, 100) gets a 210 by 60 ring at
    // (95, 95).
    const IRect ring{focused->rect.x - FOCUS_RING_GAP, focused->rect.y - FOCUS_RING_GAP,
                     focused->rect.w + 2 * FOCUS_RING_GAP, focused->rect.h + 2 * FOCUS_RING_GAP};
    screen.rect_outline(ring, FOCUS_RING_WIDTH, NEON_YELLOW, FOCUS_RING_CORNER);
    screen.note_outline(ring, FOCUS_RING_WIDTH, "focus ring of", focused->text);
}
