// The options screen: one row per setting, each a label, a value stepped with "<" and ">" (or a
// switch), and a note under it; every change goes to on_settings_changed at once.
#include <algorithm>
#include <array>

#include "menu/menu.h"
#include "platform/text/text.h"

namespace {

// Builds the option rows from one table and lets each row's own functions drive both input and
// drawing. _init_options joins every entry of option_behaviours() to its buttons; _handle_options
// applies clicks to the shared settings and reports the result; _draw_options reads value and note
// back from those settings each time, so a change needs no separate refresh. A row's height on the
// screen is stored only in its increase button's rect, from which label, value and note are
// placed.
constexpr int TITLE_TOP = 60;
constexpr int FIRST_ROW_TOP = 150;
// Has to hold the 40 px row, the 6 px gap and the note's line. The sixth row starts at 150 + 5 *
// 85 = 575 and its note at 621.
constexpr int ROW_PITCH = 85;
constexpr int ROW_HEIGHT = 40;
constexpr int LABEL_LEFT = -380;  // from the centre
constexpr int LABEL_PX = 26;
constexpr int NOTE_PX = 16;
constexpr int NOTE_GAP = 6;
constexpr int ARROW_WIDTH = 50;
constexpr int DECREASE_LEFT = 20;   // from the centre
constexpr int INCREASE_LEFT = 250;  // from the centre
// Midway between the right edge of "<" (20 + 50 = 70) and the left edge of ">" (250); move it
// along with either. A switch, from 80 to 240, has the same centre.
constexpr int VALUE_CENTRE = 160;   // from the centre
constexpr int VALUE_PX = 26;
constexpr int SWITCH_LEFT = 80;  // from the centre
constexpr int SWITCH_WIDTH = 160;

constexpr Rgb ARROW_HOVER = WHITE;
constexpr Rgb SWITCH_ON{0, 200, 80};
constexpr Rgb SWITCH_OFF{60, 60, 90};

// stepped() walks this array, so its order decides what "<" and ">" do.
constexpr std::array<Difficulty, 3> EASIEST_FIRST = {Difficulty::Relaxed, Difficulty::Steady,
                                                     Difficulty::Intense};

// Only a positive value needs its sign added, since to_string writes the minus: 20 gives "+20 ms",
// 0 gives "0 ms", -20 gives "-20 ms".
std::string signed_ms(int ms) {
    std::string text = ms > 0 ? "+" : "";
    text += std::to_string(ms);
    text += " ms";
    return text;
}

Difficulty stepped(Difficulty difficulty, int direction) {
    const auto* at = std::find(EASIEST_FIRST.begin(), EASIEST_FIRST.end(), difficulty);
    // Clamping makes the ends stop rather than wrap: "<" on Relaxed gives index -1, which becomes
    // 0, Relaxed again.
    const int index = std::clamp(static_cast<int>(at - EASIEST_FIRST.begin()) + direction, 0,
                                 static_cast<int>(EASIEST_FIRST.size()) - 1);
    return EASIEST_FIRST[index];
}

std::string difficulty_note(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Steady:
        case Difficulty::Relaxed:
            // The figure is asked for rather than written out, so the note follows the limit that
            // most_patterns_per_second returns.
            return "At most " + std::to_string(most_patterns_per_second(difficulty)) +
                   " obstacles a second, the strongest beats first";
        case Difficulty::Intense:
            break;
    }
    return "Every beat of the band sends an obstacle";
}

// An OptionRow without its buttons. A Button needs its rect when it is constructed, so the table
// leaves layout to _init_options, which knows the width.
struct OptionBehaviour {
    const char* label;
    bool is_switch;
    std::function<std::string(const Settings&)> value;
    std::function<std::string(const Settings&)> note;
    std::function<void(Settings&, int)> change;
};

// The settings the screen offers, top to bottom.
std::vector<OptionBehaviour> option_behaviours() {
    // The entries' order is both the order on screen and the focus order. A switch's value must be
    // exactly "ON" or "OFF", because _draw_options compares the text to choose the colours. The
    // functions capture nothing and get the settings passed in, so they can outlive this table.
    return {
        {"Music volume", false,
         [](const Settings& s) { return std::to_string(s.music_volume_percent) + "%"; },
         [](const Settings&) { return std::string("The music of a level; the obstacles stay"); },
         [](Settings& s, int direction) {
             // Stops at silence and at the maximum; a step past either end leaves the value at
             // that end.
             s.music_volume_percent =
                 std::clamp(s.music_volume_percent + direction * Settings::VOLUME_STEP, 0,
                            Settings::MAX_VOLUME);
         }},
        {"Audio offset", false, [](const Settings& s) { return signed_ms(s.audio_offset_ms); },
         [](const Settings&) {
             return std::string(
                 "Raise it if obstacles arrive before their beat, e.g. on wireless headphones");
         },
         [](Settings& s, int direction) {
             s.audio_offset_ms =
                 std::clamp(s.audio_offset_ms + direction * Settings::OFFSET_STEP_MS,
                            Settings::MIN_OFFSET_MS, Settings::MAX_OFFSET_MS);
         }},
        {"Difficulty", false,
         [](const Settings& s) { return std::string(difficulty_name(s.difficulty)); },
         [](const Settings& s) { return difficulty_note(s.difficulty); },
         [](Settings& s, int direction) { s.difficulty = stepped(s.difficulty, direction); }},
        {"No-fail", true, [](const Settings& s) { return std::string(s.no_fail ? "ON" : "OFF"); },
         [](const Settings&) {
             return std::string("An empty shield does not end the level; such runs set no best");
         },
         [](Settings& s, int) { s.no_fail = !s.no_fail; }},
        {"Full screen", true,
         [](const Settings& s) { return std::string(s.full_screen ? "ON" : "OFF"); },
         [](const Settings&) {
             return std::string("The desktop's resolution, no mode change; F11 or Alt+Return too");
         },
         [](Settings& s, int) { s.full_screen = !s.full_screen; }},
        {"Calm visuals", true,
         [](const Settings& s) { return std::string(s.calm_visuals ? "ON" : "OFF"); },
         [](const Settings&) {
             return std::string("No shake, no strobe, the beat at half brightness; F9 too");
         },
         [](Settings& s, int) { s.calm_visuals = !s.calm_visuals; }},
    };
}

}  // namespace

// Appends to option_rows without clearing it, so a second call would double the rows.
void MenuSystem::_init_options() {
    const int cx = w / 2;
    int top = FIRST_ROW_TOP;
    // The returned vector lives until the loop ends, so its functions can be moved out of it.
    for (OptionBehaviour& behaviour : option_behaviours()) {
        OptionRow row{
            behaviour.label,
            behaviour.is_switch,
            std::move(behaviour.value),
            std::move(behaviour.note),
            std::move(behaviour.change),
            Button({cx + DECREASE_LEFT, top, ARROW_WIDTH, ROW_HEIGHT}, "<", DIM_WHITE, ARROW_HOVER),
            Button({cx + INCREASE_LEFT, top, ARROW_WIDTH, ROW_HEIGHT}, ">", DIM_WHITE,
                   ARROW_HOVER)};
        // A switch swaps ">" for one wide button. Its label and colours here are placeholders that
        // _draw_options sets before drawing it.
        if (row.is_switch) {
            row.increase = Button({cx + SWITCH_LEFT, top, SWITCH_WIDTH, ROW_HEIGHT}, "", SWITCH_OFF,
                                  SWITCH_OFF);
        }
        option_rows.push_back(std::move(row));
        top += ROW_PITCH;
    }
}

void MenuSystem::_handle_options(const SDL_Event& event) {
    // Escape is tested separately because _navigation_press maps no key to East, the button that
    // means BACK.
    if (_clicked(back_btn, event) ||
        (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
        start_transition(MenuState::MainMenu);
    }
    bool changed = false;
    // The loop does not stop at a click, so the buttons of later rows are still offered the event.
    for (OptionRow& row : option_rows) {
        if (!row.is_switch && _clicked(row.decrease, event)) {
            row.change(settings, -1);
            changed = true;
        }
        if (_clicked(row.increase, event)) {
            row.change(settings, +1);
            changed = true;
        }
    }
    // Reported once, after the loop, with the complete settings. A click at the end of a range is
    // reported too, though the value stayed the same. The test for a callback matters because
    // calling an empty std::function throws.
    if (changed && on_settings_changed) {
        on_settings_changed(settings);
    }
}

void MenuSystem::_draw_options() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    const int cx = w / 2;
    fonts.draw_centered_x(screen, "OPTIONS", 48, NEON_CYAN, cx, TITLE_TOP);
    // Measured once for all rows, as the heights depend on the font size and not on a row's words.
    // They centre the text in the row: a 30 px line in a 40 px row starts 5 px down.
    const int label_height = fonts.measure("", LABEL_PX).h;
    const int value_height = fonts.measure("", VALUE_PX).h;
    for (OptionRow& row : option_rows) {
        // Used for its y only, which is the row's top for switches and stepped values alike.
        const IRect& place = row.increase.rect;
        fonts.draw(screen, row.label, LABEL_PX, WHITE, cx + LABEL_LEFT,
                   place.y + (ROW_HEIGHT - label_height) / 2);
        const std::string value = row.value(settings);
        if (row.is_switch) {
            const bool on = value == "ON";
            // Set at every draw, so a switch also shows a setting that was changed somewhere other
            // than on this screen.
            row.increase.text = value;
            row.increase.color = on ? NEON_GREEN : SWITCH_OFF;
            row.increase.hover_color = on ? SWITCH_ON : SWITCH_OFF;
        } else {
            row.decrease.draw(screen);
            fonts.draw_centered_x(screen, value, VALUE_PX, NEON_CYAN, cx + VALUE_CENTRE,
                                  place.y + (ROW_HEIGHT - value_height) / 2);
        }
        row.increase.draw(screen);
        if (const std::string note = row.note(settings); !note.empty()) {
            fonts.draw(screen, note, NOTE_PX, DIM_WHITE, cx + LABEL_LEFT,
                       place.y + ROW_HEIGHT + NOTE_GAP);
        }
    }
    back_btn.draw(screen);
}
