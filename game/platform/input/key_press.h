// Whether an SDL event presses a key: the first press only, or also the repeats SDL sends while
// the key is held.
#pragma once

#include <SDL.h>

enum class KeyRepeats { Ignored, Counted };

inline bool is_key_press(const SDL_Event& event, KeyRepeats repeats) {
    return event.type == SDL_KEYDOWN && (repeats == KeyRepeats::Counted || event.key.repeat == 0);
}
