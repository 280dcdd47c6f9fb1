// The options screen and its way in: OPTIONS on the main menu by mouse, keyboard and controller;
// each row's buttons step its setting within its range and report every change; Escape and B go
// back; and the recent songs of the address screen are clicked or chosen with a controller.
#include <gtest/gtest.h>

#include <vector>

#include "menu/menu.h"
#include "support/menu_test_events.h"

namespace {

// Works the options screen and the recent-song list through the same event entry point as a player
// would, then checks menu.settings, the focus and what the callbacks received. The fixture's
// constructor hooks on_settings_changed and keeps a copy of each reported Settings in order, so
// the last entry can be compared with the live settings. Tests that move between screens run
// finish_fade before they look at state; the others assign state directly.
class OptionsScreen : public ::testing::Test {
  protected:
    OptionsScreen() : menu(canvas) {
        menu.on_settings_changed = [this](const Settings& settings) {
            reported.push_back(settings);
        };
    }

    void finish_fade() {
        for (int i = 0; i < 64; ++i) {
            menu.update(1.0);
        }
    }

    // Aims at the button's centre. The motion comes first, as with a real mouse, so the button is
    // already hovered when the press arrives. No release is sent: buttons have to act on the
    // press.
    void click(const Button& button) {
        const int x = button.rect.x + button.rect.w / 2;
        const int y = button.rect.y + button.rect.h / 2;
        menu.handle_event(motion_event(x, y));
        menu.handle_event(press_event(x, y));
    }

    // An unknown label records a failure and yields the first row, which keeps the returned
    // reference valid as long as the menu has at least one row.
    OptionRow& row(const std::string& label) {
        for (OptionRow& candidate : menu.option_rows) {
            if (candidate.label == label) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no row " << label;
        return menu.option_rows.front();
    }

    Canvas canvas{1280, 720};
    MenuSystem menu;
    std::vector<Settings> reported;
};

TEST_F(OptionsScreen, TheMainMenuLeadsThereByMouseKeyboardAndController) {
    click(menu.options_btn);
    finish_fade();
    EXPECT_EQ(menu.state, MenuState::Options);
    menu.handle_event(key_event(SDLK_ESCAPE));
    finish_fade();
    EXPECT_EQ(menu.state, MenuState::MainMenu);

    // The arrow keys walk the main menu's buttons as the D-pad does; Return presses.
    for (int i = 0; i < 3; ++i) {
        menu.handle_event(key_event(SDLK_DOWN));
    }
    // Back on the main menu the focus starts at PLAY again, and the three steps pass CHARACTERS
    // and CREDITS to reach OPTIONS.
    EXPECT_EQ(menu.focused_button(), &menu.options_btn);
    menu.handle_event(key_event(SDLK_RETURN));
    finish_fade();
    EXPECT_EQ(menu.state, MenuState::Options);
    menu.handle_event(pad_press_event(SDL_CONTROLLER_BUTTON_B));
    finish_fade();
    EXPECT_EQ(menu.state, MenuState::MainMenu);
}

TEST_F(OptionsScreen, EachRowStepsItsSettingWithinItsRange) {
    menu.state = MenuState::Options;
    struct Step {
        const char* row;
        bool increase;
        int times;
        std::function<bool(const Settings&)> holds;
    };
    // The steps build on each other, so their order matters. Volume goes by tens from 100: three
    // clicks give 70 and twenty more stop at 0. The offset also goes by tens: 12 clicks give 120,
    // 60 more would give 720 but stop at 500, and 80 down would give -300 but stop at -200.
    // Difficulty stops at its ends as well and does not wrap round. The switches flip on each
    // press, which is why two presses of the same button bring No-fail back to off.
    const std::vector<Step> steps = {
        {"Music volume", false, 3, [](const Settings& s) { return s.music_volume_percent == 70; }},
        {"Music volume", false, 20, [](const Settings& s) { return s.music_volume_percent == 0; }},
        {"Audio offset", true, 12, [](const Settings& s) { return s.audio_offset_ms == 120; }},
        {"Audio offset", true, 60, [](const Settings& s) { return s.audio_offset_ms == 500; }},
        {"Audio offset", false, 80, [](const Settings& s) { return s.audio_offset_ms == -200; }},
        {"Difficulty", true, 1,
         [](const Settings& s) { return s.difficulty == Difficulty::Intense; }},
        {"Difficulty", false, 1,
         [](const Settings& s) { return s.difficulty == Difficulty::Steady; }},
        {"Difficulty", false, 5,
         [](const Settings& s) { return s.difficulty == Difficulty::Relaxed; }},
        {"No-fail", true, 1, [](const Settings& s) { return s.no_fail; }},
        {"No-fail", true, 1, [](const Settings& s) { return !s.no_fail; }},
        {"Full screen", true, 1, [](const Settings& s) { return s.full_screen; }},
        {"Calm visuals", true, 1, [](const Settings& s) { return s.calm_visuals; }},
        {"Calm visuals", true, 1, [](const Settings& s) { return !s.calm_visuals; }},
    };
    for (const Step& step : steps) {
        // This reference into option_rows is held across all the clicks, so handling a click must
        // not rebuild the list.
        OptionRow& stepped = row(step.row);
        for (int i = 0; i < step.times; ++i) {
            click(step.increase ? stepped.increase : stepped.decrease);
        }
        EXPECT_TRUE(step.holds(menu.settings)) << step.row << " x" << step.times;
        // back() on an empty vector is undefined, hence the assertion that ends the test first.
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), menu.settings) << "every change is reported";
    }
}

TEST_F(OptionsScreen, TheControllerAndTheKeyboardChangeTheFocusedValue) {
    menu.state = MenuState::Options;
    // Down from the first row's "<" reaches the offset's "<"; A lowers the offset.
    menu.handle_event(pad_press_event(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    EXPECT_EQ(menu.focused_button(), &row("Audio offset").decrease);
    menu.handle_event(pad_press_event(SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(menu.settings.audio_offset_ms, -10);
    menu.handle_event(key_event(SDLK_RIGHT));
    EXPECT_EQ(menu.focused_button(), &row("Audio offset").increase);
    menu.handle_event(key_event(SDLK_RETURN));
    menu.handle_event(key_event(SDLK_SPACE));
    // From -10, Return and Space each press the focused ">" once: -10, 0, 10.
    EXPECT_EQ(menu.settings.audio_offset_ms, 10);
}

TEST_F(OptionsScreen, TheScreenShowsItsTextsAndPassesTheLayout) {
    menu.state = MenuState::Options;
    menu.settings.audio_offset_ms = 120;
    // Recording has to be on before the draw, because the texts are read from the items that draw
    // leaves behind.
    canvas.record_layout(true);
    menu.draw();
    std::vector<std::string> texts;
    for (const LayoutItem& item : canvas.layout()) {
        // The layout can hold items other than text, and their names must not count as text on the
        // screen.
        if (item.kind == LayoutItem::Kind::text) {
            texts.push_back(item.name);
        }
    }
    // The texts must appear exactly as written, including the plus sign of a positive offset.
    // Further texts on the screen do not matter.
    for (const char* expected :
         {"OPTIONS", "Music volume", "100%", "Audio offset", "+120 ms",
          "Raise it if obstacles arrive before their beat, e.g. on wireless headphones",
          "Difficulty", "Intense", "No-fail", "OFF", "Full screen", "Calm visuals"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
}

TEST_F(OptionsScreen, ARecentSongIsChosenByClickOrController) {
    std::vector<int> chosen;
    // The callback receives the position in the list given to set_recent_songs, counted from 0,
    // and not the song's text.
    menu.on_recent_chosen = [&chosen](int index) { chosen.push_back(index); };
    menu.set_recent_songs({"First  1:00", "Second  2:00", "Third  3:00"});
    menu.state = MenuState::UrlInput;
    click(menu.recent_buttons[1]);
    // The controller: from LOAD SONG down into the list, A loads the ringed one.
    menu.handle_event(pad_press_event(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    EXPECT_EQ(menu.focused_button(), &menu.recent_buttons[0]);
    menu.handle_event(pad_press_event(SDL_CONTROLLER_BUTTON_A));
    // The click reported 1. It left the focus on LOAD SONG, so one press down reached the first
    // entry and A reported 0.
    EXPECT_EQ(chosen, (std::vector<int>{1, 0}));
}

}  // namespace
