// Menus: the two widgets, the clipboard reader, and the menu state machine with its fades and
// screens. Main thread only (the loading task writes audio_info and starts a fade under the
// Game's state_lock).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio/song.h"
#include "constants.h"
#include "entities/entities.h"
#include "platform/canvas/canvas.h"
#include "platform/input/gamepad.h"
#include "profile/settings.h"

enum class MenuState {
    MainMenu,
    UrlInput,
    CharacterSelect,
    LevelSelect,
    Playing,
    Paused,
    Results,
    Credits,
    Options,
};

// The state's name: "main_menu", "url_input", "character_select", ...
std::string_view menu_state_name(MenuState state);

// The clipboard's text, or "" when there is none or nothing could be read. Never fails. Public
// despite its underscore: it is the text field's default clipboard reader. Main thread; may block
// while a clipboard owner answers.
std::string _get_clipboard_text();

// A real number in its shortest decimal form with at least one digit after the point ("1.0",
// "95.5"). Any thread.
std::string format_decimal(double value);

// A number as the extractor gave it: an integer without a point ("96"), a real as format_decimal.
std::string format_metadata_number(const MetadataNumber& number);

// A score with a comma between thousands: "12,340".
std::string format_score(long long score);

class Button {
  public:
    Button(IRect rect, std::string text, Rgb color = NEON_CYAN,
           std::optional<Rgb> hover_color = std::nullopt, Rgb text_color = WHITE);

    // True when this event clicks the button (a press while hovered). Main thread.
    bool handle_event(const SDL_Event& event);
    // Draws the rounded fill, the white outline and the centred 28 px label. Main thread.
    void draw(Canvas& surface) const;
    // Switches the button on or off; off also clears the hover flag.
    void set_active(bool active);

    IRect rect;
    std::string text;
    Rgb color;
    Rgb hover_color;
    Rgb text_color;
    bool hovered = false;
    bool active = true;
    // The label's size; a label too wide for the button is drawn smaller.
    int label_px = 28;
};

// One line of the options screen: a label, a value that "<" and ">" step through (or a switch's
// one button, ON or OFF), and a note under it that may follow the value. The rows are listed in
// options.cpp; a new setting is one more entry there.
struct OptionRow {
    std::string label;
    bool is_switch = false;
    std::function<std::string(const Settings&)> value;
    std::function<std::string(const Settings&)> note;
    // -1 for "<", +1 for ">"; a switch's button flips it.
    std::function<void(Settings&, int)> change;
    Button decrease;  // "<"; not shown on a switch
    Button increase;  // ">", or the switch itself
};

class TextInput {
  public:
    using ClipboardReader = std::function<std::string()>;

    explicit TextInput(IRect rect, std::string placeholder = "", int max_length = 200,
                       ClipboardReader clipboard = _get_clipboard_text);

    // True when this event submits the field (Return while focused). Presses set the focus;
    // typing, Backspace and Ctrl/Meta+V edit the text while focused. Main thread.
    bool handle_event(const SDL_Event& event);
    // Advances the cursor blink by dt frame units.
    void update(double dt);
    // Draws the box, the text or placeholder (clipped to the box) and the cursor. Main thread.
    void draw(Canvas& surface) const;
    // The contents without leading and trailing whitespace; the text itself is kept.
    std::string get_text() const;
    // Puts `offered` in the field when the field could hold it (printable, within max_length);
    // otherwise the text stays as it was.
    void offer_text(const std::string& offered);

    IRect rect;
    std::string placeholder;
    std::string text;  // UTF-8; lengths are counted in code points
    int max_length;
    bool active = false;
    bool cursor_visible = true;
    double cursor_timer = 0;
    ClipboardReader clipboard;

  private:
    void paste();
    void type(std::string_view typed);

    // Set by a Ctrl/Meta+V press until the next event, so that a text event for that same press
    // (which SDL does not normally send) cannot type the "v".
    bool swallow_paste_letter_ = false;
};

class MenuSystem {
  public:
    using TickSource = std::function<std::uint64_t()>;

    // Builds the widgets for the surface's size; starts on the main menu with no fade.
    explicit MenuSystem(Canvas& screen);

    // Offers one window event to the current screen; dropped while a fade runs. Main thread.
    void handle_event(const SDL_Event& event);
    // Once per frame after the events: advances the fade (8 alpha steps per call, whatever dt)
    // and, on the address screen, the cursor blink by dt frame units.
    void update(double dt);
    // Draws the current screen onto `screen`, then the fade overlay. Main thread.
    void draw();
    // Begins (or restarts) a fade through black to target_state.
    void start_transition(MenuState target_state);
    // Cancels any fade at once; the state is not touched.
    void reset_transition();
    // Stores the ship the Game has just built.
    void set_player(std::shared_ptr<PlayerShip> player);
    // The address screen, showing the dropped file's path that now loads in its field (when the
    // field can hold it) and no earlier failure or note.
    void show_dropped_file(const std::string& path);
    // A load refused before it began: its failure text, and no note.
    void show_load_error(const std::string& text);
    // The button a controller's A presses on the current screen; none in play.
    Button* focused_button();

    // Screens, each drawn from nothing onto `screen`.
    void _draw_background();
    void _draw_main_menu();
    void _draw_url_input();
    void _draw_pause_menu();
    void _draw_credits();
    void _draw_character_select();
    void _draw_level_select();
    void _draw_results();
    void _draw_options();
    // Replaces the address screen's list of recent songs with these lines, newest first.
    void set_recent_songs(const std::vector<std::string>& lines);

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
    // The last load's failure text (red) and a note (dim: a cancel, a hint, a preview), shown on
    // the address screen; set by the Game's loading task and its cancel (under state_lock),
    // cleared when the address screen submits a non-empty address.
    std::string load_error;
    std::string load_notice;
    // Milliseconds since start for the decorative animations; SDL's tick count unless replaced.
    TickSource ticks_ms;
    // Whether the focus is drawn: from a controller's press on, until the pointer moves.
    bool focus_visible = false;
    // What the options screen shows and changes; on_settings_changed gets every change.
    Settings settings;
    std::function<void(const Settings&)> on_settings_changed;
    // The loaded song's best score of each band (level select, results), and whether the run
    // that the results screen shows for a band set it.
    std::array<std::optional<int>, 4> best_scores{};
    std::array<bool, 4> new_bests{};
    // A recent song chosen on the address screen, by its place in the list.
    std::function<void(int)> on_recent_chosen;

    // Widgets, built once by _init_menu.
    Button play_btn, char_btn, credits_btn, back_btn, submit_btn;
    TextInput url_input;
    Button select_btn, char_left_btn, char_right_btn;
    std::vector<Button> level_buttons;
    Button start_level_btn, url_again_btn, replay_btn, main_menu_btn, resume_btn, quit_btn;
    Button options_btn;
    std::vector<OptionRow> option_rows;
    std::vector<Button> recent_buttons;

  private:
    void _init_menu();
    void _init_options();
    void _handle_options(const SDL_Event& event);
    void _handle_recent_songs(const SDL_Event& event);
    void _draw_recent_songs();
    // A controller's press, or on the screens the keyboard walks (main menu, options) an arrow
    // key as the D-pad and Return or Space as A.
    std::optional<gamepad::Button> _navigation_press(const SDL_Event& event) const;
    void _handle_url_input(const SDL_Event& event);
    void _handle_character_select(const SDL_Event& event);
    void _handle_level_select(const SDL_Event& event);
    void _advance_fade();
    // A click of `button` by this event: the pointer's, a controller's A while it has the focus,
    // or a controller's B when it is the screen's BACK.
    bool _clicked(Button& button, const SDL_Event& event);
    // The D-pad moving the focus and the pointer hiding it; true when the event is used up.
    bool _handle_focus_event(const SDL_Event& event);
    // The current screen's buttons in focus order, the one focused on arrival first.
    std::vector<Button*> _focus_order();
    void _move_focus(gamepad::Button direction);
    // A ring around the focused button, over the screen and under the fade.
    void _draw_focus();

    Button* focus_ = nullptr;
    std::optional<MenuState> focus_state_;  // the screen focus_ belongs to
};
