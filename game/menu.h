// Menus: the two widgets, the clipboard reader, and the menu state machine with its fades and
// screens. Main thread only (the loading task writes audio_info and starts a fade under the
// Game's state_lock).
#pragma once

#include <SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio_engine.h"
#include "constants.h"
#include "entities.h"
#include "platform/canvas.h"

enum class MenuState {
    MainMenu,
    UrlInput,
    CharacterSelect,
    LevelSelect,
    Playing,
    Paused,
    Results,
    Credits,
};

// The state's name: "main_menu", "url_input", "character_select", ...
std::string_view menu_state_name(MenuState state);

// The clipboard's text, or "" when there is none or nothing could be read. Never fails.
std::string _get_clipboard_text();

class Button {
public:
    Button(IRect rect, std::string text, Rgb color = NEON_CYAN,
           std::optional<Rgb> hover_color = std::nullopt, Rgb text_color = WHITE);

    // True when this event clicks the button.
    bool handle_event(const SDL_Event& event);
    void draw(Canvas& surface) const;
    void set_active(bool active);

    IRect rect;
    std::string text;
    Rgb color;
    Rgb hover_color;
    Rgb text_color;
    bool hovered = false;
    bool active = true;
};

class TextInput {
public:
    using ClipboardReader = std::function<std::string()>;

    explicit TextInput(IRect rect, std::string placeholder = "", int max_length = 200,
                       ClipboardReader clipboard = _get_clipboard_text);

    // True when this event submits the field (Return while focused).
    bool handle_event(const SDL_Event& event);
    // Advances the cursor blink by dt frame units.
    void update(double dt);
    void draw(Canvas& surface) const;
    // The contents without leading and trailing whitespace.
    std::string get_text() const;

    IRect rect;
    std::string placeholder;
    std::string text;  // UTF-8; lengths are counted in code points
    int max_length;
    bool active = false;
    bool cursor_visible = true;
    double cursor_timer = 0;
    ClipboardReader clipboard;
};

class MenuSystem {
public:
    explicit MenuSystem(Canvas& screen);

    void handle_event(const SDL_Event& event);
    void update(double dt);
    void draw();
    void start_transition(MenuState target_state);
    void reset_transition();
    void set_player(std::shared_ptr<PlayerShip> player);

    Canvas& screen;
    int w;
    int h;
    MenuState state = MenuState::MainMenu;
    int selected_character = 0;
    int current_level = 0;
    std::optional<SongDescriptor> audio_info;
    std::array<int, 4> scores{};
    std::set<int> completed_levels;
    std::shared_ptr<PlayerShip> player;
    bool transitioning = false;
    std::optional<MenuState> transition_target;
    int transition_direction = 0;
    int transition_alpha = 0;
    std::function<void(MenuState)> on_state_enter;
    std::function<void(const std::string&)> on_url_submit;

    // Widgets, built once by _init_menu.
    Button play_btn, char_btn, credits_btn, back_btn, submit_btn;
    TextInput url_input;
    Button select_btn, char_left_btn, char_right_btn;
    std::vector<Button> level_buttons;
    Button start_level_btn, url_again_btn, replay_btn, main_menu_btn, resume_btn, quit_btn;
};
