// MenuSystem: the state machine, its fades through black, and the routing of events and drawing
// to the screen of the current state.
#include <SDL.h>

#include "menu/menu.h"
#include "platform/input/key_press.h"

namespace {

// Runs the menu as a state machine. handle_event passes an event to the checks of the current
// state, which mostly ask for another state through start_transition. Calls to update then darken
// the picture, switch the state at full black, tell on_state_enter and lighten the picture again.
// Until that switch, state still names the old screen, and draw paints whichever screen it names
// with the black on top. Resuming from pause and dropping a file set the state directly, without a
// fade.
constexpr int FADE_STEP = 8;
// Full black. In steps of 8 the 32nd update reaches it (31 * 8 = 248, then 256 is cut to 255), and
// clearing it takes 32 more, so a whole fade lasts 64 updates.
constexpr int FADE_OPAQUE = 255;

constexpr Rgb CYAN_HOVER{0, 200, 200};
constexpr Rgb MAGENTA_HOVER{200, 0, 140};
constexpr Rgb ORANGE_HOVER{200, 100, 0};
constexpr Rgb GREEN_HOVER{0, 200, 80};
constexpr Rgb RED_HOVER{200, 20, 40};

const std::string URL_PLACEHOLDER = "Paste YouTube / SoundCloud URL here...";

// In the menu a held key's repeats count as presses.
bool is_press_of(const SDL_Event& event, SDL_Keycode key) {
    return is_key_press(event, KeyRepeats::Counted) && event.key.keysym.sym == key;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new state is left without a name. The
// last return serves only values outside the enumeration.
std::string_view menu_state_name(MenuState state) {
    switch (state) {
        case MenuState::MainMenu:
            return "main_menu";
        case MenuState::UrlInput:
            return "url_input";
        case MenuState::CharacterSelect:
            return "character_select";
        case MenuState::LevelSelect:
            return "level_select";
        case MenuState::Playing:
            return "playing";
        case MenuState::Paused:
            return "paused";
        case MenuState::Results:
            return "results";
        case MenuState::Credits:
            return "credits";
        case MenuState::Options:
            return "options";
    }
    return "unknown";
}

// The widget layout, from the screen centre (cx, cy) and size.
MenuSystem::MenuSystem(Canvas& screen_)
    : screen(screen_),
      w(screen_.width()),
      h(screen_.height()),
      ticks_ms([] { return static_cast<std::uint64_t>(SDL_GetTicks64()); }),
      play_btn({w / 2 - 100, h / 2 - 30, 200, 50}, "PLAY", NEON_CYAN, CYAN_HOVER),
      char_btn({w / 2 - 100, h / 2 + 40, 200, 50}, "CHARACTERS", NEON_MAGENTA, MAGENTA_HOVER),
      credits_btn({w / 2 - 100, h / 2 + 110, 200, 50}, "CREDITS", DIM_WHITE, WHITE),
      back_btn({20, 20, 120, 40}, "BACK", DIM_WHITE, WHITE),
      submit_btn({w / 2 - 80, h / 2 + 60, 160, 50}, "LOAD SONG", NEON_ORANGE, ORANGE_HOVER),
      url_input({w / 2 - 250, h / 2 - 20, 500, 40}, URL_PLACEHOLDER, 200),
      select_btn({w / 2 - 80, h - 100, 160, 50}, "SELECT", NEON_GREEN, GREEN_HOVER),
      char_left_btn({w / 2 - 200, h - 250, 60, 40}, "<", DIM_WHITE, WHITE),
      char_right_btn({w / 2 + 140, h - 250, 60, 40}, ">", DIM_WHITE, WHITE),
      start_level_btn({w / 2 - 80, h / 2 + 120, 160, 50}, "START LEVEL", NEON_CYAN, CYAN_HOVER),
      url_again_btn({w / 2 - 100, h / 2 + 190, 200, 40}, "NEW SONG", NEON_ORANGE, ORANGE_HOVER),
      replay_btn({w / 2 - 200, h - 80, 180, 50}, "PLAY AGAIN", NEON_CYAN, CYAN_HOVER),
      main_menu_btn({w / 2 + 20, h - 80, 180, 50}, "MAIN MENU", NEON_MAGENTA, MAGENTA_HOVER),
      resume_btn({w / 2 - 80, h / 2 - 60, 160, 50}, "RESUME", NEON_CYAN, CYAN_HOVER),
      quit_btn({w / 2 - 80, h / 2 + 20, 160, 50}, "QUIT TO MENU", NEON_RED, RED_HOVER),
      options_btn({w / 2 - 100, h / 2 + 180, 200, 50}, "OPTIONS", NEON_GREEN, GREEN_HOVER) {
    // The initialisers above read the members w and h. C++ initialises members in the order the
    // class declares them, so both must stay declared before the widgets.
    _init_menu();
}

// Appends to level_buttons, so it must run only once: a second run would add buttons whose indices
// _handle_level_select would store as bands that do not exist.
void MenuSystem::_init_menu() {
    // The band buttons have no hover colour of their own: they look alike when hovered.
    for (int i = 0; i < BAND_COUNT; ++i) {
        // Each button is 100 px wide and starts 120 px after the one before, which leaves gaps of
        // 20 px. The position in the vector is the band number.
        level_buttons.emplace_back(IRect{w / 2 - 220 + 120 * i, h / 2 - 30, 100, 100},
                                   std::string(FREQ_BANDS_NAMES[i]), FREQ_COLORS[i]);
    }
    _init_options();
}

// Shares ownership of the ship. Whether one is set also changes the pilot screen, which draws the
// solid preview only while player is null.
void MenuSystem::set_player(std::shared_ptr<PlayerShip> new_player) {
    player = std::move(new_player);
}

// Shows the address screen at once and clears the old messages, but starts no load itself.
// offer_text refuses a path that is too long or has unprintable characters, and then the field
// keeps its former text.
void MenuSystem::show_dropped_file(const std::string& path) {
    state = MenuState::UrlInput;
    // The field shows what loads, so Return tries it again after a failure.
    url_input.offer_text(path);
    load_error.clear();
    load_notice.clear();
}

// A failure replaces any earlier note. A note set after it stays, and _draw_url_input then shows
// both, one under the other.
void MenuSystem::show_load_error(const std::string& text) {
    load_error = text;
    load_notice.clear();
}

// Only records the wish: state stays as it is until _advance_fade reaches full black. If two
// checks ask during the same event, the later call replaces the target and the fade still starts
// from 0.
void MenuSystem::start_transition(MenuState target_state) {
    transitioning = true;
    transition_target = target_state;
    // -1 is the way into black, where the alpha rises, and 1 is the way out, where it falls.
    transition_direction = -1;
    transition_alpha = 0;
}

// Drops the fade but leaves state alone: before full black the old screen stays, after it the new
// one does.
void MenuSystem::reset_transition() {
    transitioning = false;
    transition_target.reset();
    transition_direction = 0;
    transition_alpha = 0;
}

void MenuSystem::handle_event(const SDL_Event& event) {
    if (transitioning) {
        return;  // input during a fade is dropped, not queued
    }
    // Focus handling looks first, and an event it takes reaches no button or field of the screen.
    if (_handle_focus_event(event)) {
        return;
    }
    // Every check of a state sees the event, even after an earlier one started a fade.
    switch (state) {
        case MenuState::MainMenu:
            if (_clicked(play_btn, event)) {
                start_transition(MenuState::UrlInput);
            }
            if (_clicked(char_btn, event)) {
                start_transition(MenuState::CharacterSelect);
            }
            if (_clicked(credits_btn, event)) {
                start_transition(MenuState::Credits);
            }
            if (_clicked(options_btn, event)) {
                start_transition(MenuState::Options);
            }
            break;
        case MenuState::Options:
            _handle_options(event);
            break;
        case MenuState::UrlInput:
            _handle_url_input(event);
            break;
        case MenuState::CharacterSelect:
            _handle_character_select(event);
            break;
        case MenuState::LevelSelect:
            _handle_level_select(event);
            break;
        case MenuState::Paused:
            if (_clicked(resume_btn, event)) {
                state = MenuState::Playing;  // at once: the Game resumes right after this event
            }
            if (_clicked(quit_btn, event)) {
                start_transition(MenuState::MainMenu);
            }
            break;
        case MenuState::Results:
            if (_clicked(replay_btn, event)) {
                start_transition(MenuState::LevelSelect);
            }
            if (_clicked(main_menu_btn, event)) {
                start_transition(MenuState::MainMenu);
            }
            break;
        case MenuState::Credits: {
            // Asked before the key test, so that the button sees every event, the motions that set
            // its hover flag included.
            const bool back = _clicked(back_btn, event);
            if (back || is_press_of(event, SDLK_ESCAPE)) {
                start_transition(MenuState::MainMenu);
            }
            break;
        }
        // During play the state checks of the menu react to nothing.
        case MenuState::Playing:
            break;
    }
}

// Return in the field, Return without focus and the button all set one flag, so an event submits
// once at most, whichever way it came.
void MenuSystem::_handle_url_input(const SDL_Event& event) {
    if (_clicked(back_btn, event)) {
        start_transition(MenuState::MainMenu);
    }
    _handle_recent_songs(event);
    bool submitted = url_input.handle_event(event);
    // The field reports Return only while focused; without focus Return submits all the same.
    if (!url_input.active && is_press_of(event, SDLK_RETURN)) {
        submitted = true;
    }
    if (_clicked(submit_btn, event)) {
        submitted = true;
    }
    if (!submitted) {
        return;
    }
    // get_text trims the ends, so a field with only spaces counts as empty: nothing is submitted
    // and the old messages stay.
    const std::string url = url_input.get_text();
    if (url.empty()) {
        return;
    }
    // Cleared before the callback, so that a message set during on_url_submit is not wiped out
    // afterwards.
    load_error.clear();
    load_notice.clear();
    if (on_url_submit) {
        on_url_submit(url);
    }
}

void MenuSystem::_handle_character_select(const SDL_Event& event) {
    const int craft_count = static_cast<int>(CHARACTERS.size());
    if (_clicked(back_btn, event)) {
        start_transition(MenuState::MainMenu);
    }
    // The arrows have already stored the choice in selected_character, so selecting only moves on
    // to the next screen.
    if (_clicked(select_btn, event)) {
        start_transition(MenuState::LevelSelect);
    }
    if (_clicked(char_left_btn, event)) {
        // Adding the count first keeps the left side from being negative, as -1 % 5 is -1 in C++.
        // With five craft, going left from 0 gives (0 - 1 + 5) % 5 = 4.
        selected_character = (selected_character - 1 + craft_count) % craft_count;
    }
    if (_clicked(char_right_btn, event)) {
        selected_character = (selected_character + 1) % craft_count;
    }
}

void MenuSystem::_handle_level_select(const SDL_Event& event) {
    if (_clicked(back_btn, event)) {
        start_transition(MenuState::CharacterSelect);
    }
    if (_clicked(start_level_btn, event)) {
        start_transition(MenuState::Playing);
    }
    for (int i = 0; i < static_cast<int>(level_buttons.size()); ++i) {
        if (_clicked(level_buttons[i], event)) {
            // Choosing a band only marks it. The level starts with the separate start button,
            // which fades to Playing.
            current_level = i;
        }
    }
    if (_clicked(url_again_btn, event)) {
        start_transition(MenuState::UrlInput);
    }
}

void MenuSystem::update(double dt) {
    if (transitioning) {
        _advance_fade();
    }
    // Tested after the fade step, so the field is already updated in the call that switches to its
    // screen. dt serves only the field, not the fade.
    if (state == MenuState::UrlInput) {
        url_input.update(dt);
    }
}

// Frame-locked on purpose: the fade moves 8 steps per call, not per frame unit.
void MenuSystem::_advance_fade() {
    if (transition_direction == -1) {
        transition_alpha += FADE_STEP;
        if (transition_alpha >= FADE_OPAQUE) {
            // Cut to 255 because draw casts the alpha to a byte, where 256 would wrap to 0 and
            // show one frame without any black.
            transition_alpha = FADE_OPAQUE;
            // Switched while the screen is fully black, so the change itself is not seen. Without
            // a target the state stays the same.
            state = transition_target.value_or(state);
            // Set before the callback, so that a reset_transition made there is not partly undone
            // here.
            transition_direction = 1;
            if (on_state_enter) {
                on_state_enter(state);  // may call reset_transition: the fade then ends here
            }
        }
        return;
    }
    transition_alpha -= FADE_STEP;
    // From 255, 31 steps leave 7 and the next gives -1, so the value is cut to 0. The target and
    // direction keep their old values, which start_transition overwrites before the next fade.
    if (transition_alpha <= 0) {
        transition_alpha = 0;
        transitioning = false;
    }
}

// Layers the frame: the screen of the current state, then the focus mark, then the black of a fade
// over both.
void MenuSystem::draw() {
    switch (state) {
        case MenuState::MainMenu:
            _draw_main_menu();
            break;
        case MenuState::UrlInput:
            _draw_url_input();
            break;
        case MenuState::CharacterSelect:
            _draw_character_select();
            break;
        case MenuState::LevelSelect:
            _draw_level_select();
            break;
        case MenuState::Paused:
            _draw_pause_menu();
            break;
        case MenuState::Results:
            _draw_results();
            break;
        case MenuState::Credits:
            _draw_credits();
            break;
        case MenuState::Options:
            _draw_options();
            break;
        // No menu screen here, but a running fade is still laid over the canvas, so the game's
        // frame must be drawn before this call.
        case MenuState::Playing:
            break;
    }
    _draw_focus();
    if (transitioning) {
        screen.fill_rect({0, 0, w, h}, Rgba(BLACK, static_cast<std::uint8_t>(transition_alpha)));
    }
}
