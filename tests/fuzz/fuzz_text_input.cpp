// TextInput fed arbitrary event sequences: key presses with any modifiers (Return, Backspace,
// Ctrl/Meta+V with a clipboard of arbitrary bytes, any other key), typed text of arbitrary bytes,
// mouse presses and motion anywhere, blink updates with any dt, and a draw at the end.
// Whatever arrives, the field must hold well-formed UTF-8 made only of printable characters, and
// a paste of a non-empty clipboard must leave it within max_length.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "menu/menu.h"
#include "platform/text/text.h"
#include "platform/text/unicode.h"

namespace {

constexpr SDL_Keycode interesting_keys[] = {
    SDLK_RETURN, SDLK_BACKSPACE, SDLK_v,    SDLK_KP_ENTER, SDLK_ESCAPE,
    SDLK_TAB,    SDLK_DELETE,    SDLK_LEFT, SDLK_a,        SDLK_SPACE,
};

constexpr IRect field_rect{390, 330, 500, 50};

std::string clipboard_text;

void check(bool ok, const char* what, const TextInput& field) {
    if (!ok) {
        std::fprintf(stderr, "%s; field holds %zu bytes\n", what, field.text.size());
        std::abort();
    }
}

void check_field(const TextInput& field) {
    const unicode::Decoded decoded = unicode::decode(field.text);
    check(decoded.well_formed, "field text is not well-formed UTF-8", field);
    for (const unicode::CodePoint& c : decoded.code_points) {
        check(unicode::is_printable(c.value), "field text holds a character that is not printable",
              field);
    }
}

SDL_Event key_down(FuzzInput& in) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = in.byte() % 4 == 0
                               ? in.raw<SDL_Keycode>()
                               : interesting_keys[in.index(std::size(interesting_keys))];
    event.key.keysym.mod = in.raw<std::uint16_t>();
    return event;
}

SDL_Event text_typed(FuzzInput& in) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    const std::string typed = in.bytes(sizeof(event.text.text) - 1);
    std::memcpy(event.text.text, typed.data(), typed.size());
    return event;
}

SDL_Event mouse(FuzzInput& in, bool press) {
    SDL_Event event{};
    event.type = press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEMOTION;
    if (press) {
        event.button.button = in.byte();
        // Half of the presses land inside the field, so focused-only paths run often.
        const bool inside = in.byte() % 2 == 0;
        event.button.x =
            inside ? field_rect.x + static_cast<int>(in.index(field_rect.w)) : in.integer();
        event.button.y =
            inside ? field_rect.y + static_cast<int>(in.index(field_rect.h)) : in.integer();
    } else {
        event.motion.x = in.integer();
        event.motion.y = in.integer();
    }
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Fonts load once per process; doing it here keeps that out of every run's leak check.
    TextRenderer::shared().measure("warm up", 24);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    FuzzInput in(data, size);
    clipboard_text.clear();
    const int max_length = 1 + static_cast<int>(in.index(220));
    TextInput field(field_rect, "Paste a song address", max_length, [] { return clipboard_text; });
    for (int step = 0; step < 128 && !in.empty(); ++step) {
        switch (in.byte() % 6) {
            case 0: {
                const SDL_Event event = key_down(in);
                field.handle_event(event);
                const bool paste = event.key.keysym.sym == SDLK_v &&
                                   (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
                // An empty clipboard pastes nothing, so only a real paste cuts the field.
                if (paste && field.active && !clipboard_text.empty()) {
                    check(unicode::length(field.text) <= static_cast<std::size_t>(max_length),
                          "a paste left the field longer than max_length", field);
                }
                break;
            }
            case 1:
                field.handle_event(text_typed(in));
                break;
            case 2:
                field.handle_event(mouse(in, true));
                break;
            case 3:
                field.handle_event(mouse(in, false));
                break;
            case 4:
                clipboard_text = in.bytes(300);
                break;
            default:
                field.update(in.real());
                break;
        }
        check_field(field);
    }
    field.draw(canvas);
    return 0;
}
