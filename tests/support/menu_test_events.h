// Synthesised SDL events for the menu tests: the widgets take events by value, so no event
// queue or window is needed.
#pragma once

#include <SDL.h>

#include <cstring>
#include <string_view>

inline SDL_Event motion_event(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

inline SDL_Event press_event(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.x = x;
    event.button.y = y;
    event.button.button = button;
    return event;
}

inline SDL_Event key_event(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

inline SDL_Event key_up_event(SDL_Keycode key) {
    SDL_Event event = key_event(key);
    event.type = SDL_KEYUP;
    return event;
}

// Text of at most 31 bytes, as SDL delivers one typed key.
inline SDL_Event text_event(std::string_view text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::memcpy(event.text.text, text.data(), std::min(text.size(), sizeof(event.text.text) - 1));
    return event;
}

inline SDL_Event wheel_event() {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    return event;
}

// A controller's button press, as SDL reports it for a pad mapped as a game controller.
inline SDL_Event pad_press_event(SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = SDL_PRESSED;
    return event;
}
