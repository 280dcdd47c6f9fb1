// Game controllers: hot-plug bookkeeping, the stick's eight directions and the button names.
#include "platform/input/gamepad.h"

#include <cmath>

namespace gamepad {

namespace {

// A stick direction counts on an axis when it lies within 67.5 degrees of that axis: sin(22.5).
constexpr double SECTOR_SIN = 0.38268343236508984;

// SDL's y axis grows downwards, so negative y is up. Each axis is compared with a share of the
// stick's own distance, so past the dead zone only the angle matters. For x = 10000, y = -3000 the
// distance is about 10,440 and the limit about 3,995: right is held, up is not. At x = y = 10000
// the limit is about 5,412, so right and down are both held.
Directions stick_directions(SDL_GameController* controller) {
    const double x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    const double y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    const double distance = std::hypot(x, y);
    Directions held;
    if (distance <= DEAD_ZONE) {
        return held;
    }
    const double limit = distance * SECTOR_SIN;
    held.left = x < -limit;
    held.right = x > limit;
    held.up = y < -limit;
    held.down = y > limit;
    return held;
}

bool button_held(SDL_GameController* controller, SDL_GameControllerButton button) {
    return SDL_GameControllerGetButton(controller, button) != 0;
}

}  // namespace

std::optional<Button> pressed_button(const SDL_Event& event) {
    // SDL_Event is a union: `cbutton` has meaning only once the type is known.
    if (event.type != SDL_CONTROLLERBUTTONDOWN) {
        return std::nullopt;
    }
    switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
            return Button::South;
        case SDL_CONTROLLER_BUTTON_B:
            return Button::East;
        case SDL_CONTROLLER_BUTTON_START:
            return Button::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return Button::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return Button::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return Button::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return Button::Right;
        default:
            return std::nullopt;
    }
}

Change Controllers::handle_device_event(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // `which` is a device index here; the same pad can be announced twice (at start-up).
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(event.cdevice.which);
        // SDL counts opens of a controller, so opening one twice would leave it open after the
        // single close on removal. A negative id means the device index is no longer valid.
        if (id < 0 || open_.count(id) != 0) {
            return Change::None;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
        if (controller == nullptr) {
            return Change::None;
        }
        open_[id] = controller;
        return Change::Added;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        // `which` is the instance id here.
        const auto found = open_.find(event.cdevice.which);
        // A pad that failed to open, or that was closed by close_all, has no entry here.
        if (found == open_.end()) {
            return Change::None;
        }
        SDL_GameControllerClose(found->second);
        open_.erase(found);
        return Change::Removed;
    }
    return Change::None;
}

Directions Controllers::held() const {
    Directions held;
    // Flags are merged over all open pads, so opposite directions can both be set, for instance
    // left on one pad and right on another. With no pad open, nothing is held.
    for (const auto& [id, controller] : open_) {
        const Directions stick = stick_directions(controller);
        held.left |= stick.left || button_held(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        held.right |= stick.right || button_held(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        held.up |= stick.up || button_held(controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
        held.down |= stick.down || button_held(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    }
    return held;
}

void Controllers::close_all() {
    for (const auto& [id, controller] : open_) {
        SDL_GameControllerClose(controller);
    }
    // Forgetting the closed pointers lets the destructor call this again after an explicit call
    // without closing anything twice.
    open_.clear();
}

}  // namespace gamepad
