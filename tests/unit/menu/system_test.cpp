// The menu state machine: which buttons each screen offers, the fades and their callbacks, the
// address submit, and the journey from the main menu into play.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "support/menu_test_events.h"

namespace {

// Drives a MenuSystem with made-up mouse, key and text events, steps it with update() and reads
// its public fields back. The fixture owns the canvas and the menu and logs both callbacks, so a
// test can check what was entered or submitted as well as the current state. Many tests assign
// menu.state directly to skip the way to a screen. A fading click needs 32 updates to darken,
// switches the state at full black and needs 32 more to brighten. Input is dropped all that time,
// so a test must finish the fade before its next click.
constexpr int FADE_HALF = 32;

// GoogleTest builds a new fixture for each test, so assigned states, hover flags and logged calls
// do not carry over. The callbacks capture this, which holds because the menu is a member and dies
// with the fixture.
class MenuSystemTest : public ::testing::Test {
  protected:
    MenuSystemTest() : menu(canvas) {
        menu.on_state_enter = [this](MenuState entered) {
            entered_states.push_back(entered);
            // Reads the state from inside the callback. Comparing this log with entered_states
            // shows whether the switch came before or after the call.
            state_seen_by_callback.push_back(menu.state);
        };
        menu.on_url_submit = [this](const std::string& url) { submitted.push_back(url); };
    }

    // Aims at the centre, for example (640, 355) for the play button at {540, 330, 200, 50}. It
    // sends motion only, which sets the hover flag without clicking.
    static void point_at(MenuSystem& menu, const Button& button) {
        menu.handle_event(
            motion_event(button.rect.x + button.rect.w / 2, button.rect.y + button.rect.h / 2));
    }
    // The motion has to come first because a button clicks on the hover flag left by the last
    // motion, not on the position of the press. The press goes to the same point so that the
    // address field, which does look at the press position, sees a consistent click.
    void click(const Button& button) {
        point_at(menu, button);
        menu.handle_event(
            press_event(button.rect.x + button.rect.w / 2, button.rect.y + button.rect.h / 2));
    }
    void updates(int count) {
        for (int i = 0; i < count; ++i) {
            menu.update(1.0);
        }
    }
    // Covers both halves, 64 updates, so it also passes the point where the state changes and
    // on_state_enter runs.
    void finish_fade() { updates(2 * FADE_HALF); }
    // Presses 5 px inside the field's corner, at (395, 345). The field needs no motion beforehand,
    // but the press reaches it only on the address screen and outside a fade.
    void focus_field() {
        menu.handle_event(press_event(menu.url_input.rect.x + 5, menu.url_input.rect.y + 5));
    }

    // Must stay declared above menu: members are built in declaration order and the menu's
    // constructor takes the canvas. The menu also paints on it later, since draw() has no
    // argument.
    Canvas canvas{1280, 720};
    MenuSystem menu;
    std::vector<MenuState> entered_states;
    std::vector<MenuState> state_seen_by_callback;
    std::vector<std::string> submitted;
};

TEST_F(MenuSystemTest, StartsOnTheMainMenuWithNothingChosen) {
    EXPECT_EQ(menu.state, MenuState::MainMenu);
    EXPECT_EQ(menu.w, 1280);
    EXPECT_EQ(menu.h, 720);
    EXPECT_FALSE(menu.transitioning);
    EXPECT_FALSE(menu.transition_target.has_value());
    EXPECT_EQ(menu.transition_direction, 0);
    EXPECT_EQ(menu.transition_alpha, 0);
    EXPECT_EQ(menu.selected_character, 0);
    EXPECT_EQ(menu.current_level, 0);
    EXPECT_FALSE(menu.audio_info.has_value());
    EXPECT_EQ(menu.scores, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(menu.completed_levels.empty());
    EXPECT_EQ(menu.player, nullptr);
}

// Pins the layout for a 1280 by 720 window. Other tests use raw coordinates such as (600, 425), so
// moving a button can break them too.
TEST_F(MenuSystemTest, LayoutMatchesTheWindow) {
    EXPECT_EQ(menu.play_btn.rect, (IRect{540, 330, 200, 50}));
    EXPECT_EQ(menu.char_btn.rect, (IRect{540, 400, 200, 50}));
    EXPECT_EQ(menu.credits_btn.rect, (IRect{540, 470, 200, 50}));
    EXPECT_EQ(menu.back_btn.rect, (IRect{20, 20, 120, 40}));
    EXPECT_EQ(menu.submit_btn.rect, (IRect{560, 420, 160, 50}));
    EXPECT_EQ(menu.url_input.rect, (IRect{390, 340, 500, 40}));
    EXPECT_EQ(menu.url_input.max_length, 200);
    EXPECT_EQ(menu.url_input.placeholder, "Paste YouTube / SoundCloud URL here...");
    EXPECT_EQ(menu.select_btn.rect, (IRect{560, 620, 160, 50}));
    EXPECT_EQ(menu.char_left_btn.rect, (IRect{440, 470, 60, 40}));
    EXPECT_EQ(menu.char_right_btn.rect, (IRect{780, 470, 60, 40}));
    // Stops the test here if the count is wrong, because the loop below indexes the four buttons
    // without a check of its own.
    ASSERT_EQ(menu.level_buttons.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The buttons are 100 px wide at a pitch of 120, which leaves gaps of 20: x is 420, 540,
        // 660 and 780.
        EXPECT_EQ(menu.level_buttons[i].rect, (IRect{420 + 120 * i, 330, 100, 100}));
        EXPECT_EQ(menu.level_buttons[i].text, FREQ_BANDS_NAMES[i]);
        EXPECT_EQ(menu.level_buttons[i].hover_color, FREQ_COLORS[i]);
    }
    EXPECT_EQ(menu.start_level_btn.rect, (IRect{560, 480, 160, 50}));
    EXPECT_EQ(menu.url_again_btn.rect, (IRect{540, 550, 200, 40}));
    EXPECT_EQ(menu.replay_btn.rect, (IRect{440, 640, 180, 50}));
    EXPECT_EQ(menu.main_menu_btn.rect, (IRect{660, 640, 180, 50}));
    EXPECT_EQ(menu.resume_btn.rect, (IRect{560, 300, 160, 50}));
    EXPECT_EQ(menu.quit_btn.rect, (IRect{560, 380, 160, 50}));
    EXPECT_EQ(menu.quit_btn.color, NEON_RED);
    EXPECT_EQ(menu.quit_btn.hover_color, (Rgb{200, 20, 40}));
}

// Fixes the exact spelling of the names. Tests in this file also print them in failure messages to
// tell which screen of a loop failed.
TEST(MenuStateName, NamesEveryState) {
    EXPECT_EQ(menu_state_name(MenuState::MainMenu), "main_menu");
    EXPECT_EQ(menu_state_name(MenuState::UrlInput), "url_input");
    EXPECT_EQ(menu_state_name(MenuState::CharacterSelect), "character_select");
    EXPECT_EQ(menu_state_name(MenuState::LevelSelect), "level_select");
    EXPECT_EQ(menu_state_name(MenuState::Playing), "playing");
    EXPECT_EQ(menu_state_name(MenuState::Paused), "paused");
    EXPECT_EQ(menu_state_name(MenuState::Results), "results");
    EXPECT_EQ(menu_state_name(MenuState::Credits), "credits");
}

// One row per fading click of the transition table.
struct FadeRow {
    MenuState from;
    // A pointer to member lets the table name a button before any menu exists; each test applies
    // it to its own fixture's menu with menu.*row.button.
    Button MenuSystem::*button;
    MenuState to;
};

// Adds the parameter through WithParamInterface because MenuSystemTest already derives from
// ::testing::Test. TestWithParam would bring in a second Test base.
class MenuFadeTableTest : public MenuSystemTest, public ::testing::WithParamInterface<FadeRow> {};

// Walks one fade update by update. Alpha moves by 8 each time, first up from 0 to 255, then back
// down to 0, and both ends are clamped.
TEST_P(MenuFadeTableTest, ClickFadesToTargetAndEntersItAtFullBlack) {
    const FadeRow row = GetParam();
    menu.state = row.from;
    click(menu.*row.button);
    // The click only arms the fade: alpha is still 0 and the old screen stays current until the
    // darkening half is over.
    ASSERT_TRUE(menu.transitioning);
    EXPECT_EQ(menu.transition_target, row.to);
    EXPECT_EQ(menu.transition_direction, -1);
    EXPECT_EQ(menu.transition_alpha, 0);

    // After 31 updates alpha is 31 * 8 = 248, one step short of black, so neither the state nor
    // the callback may have moved yet.
    updates(FADE_HALF - 1);
    EXPECT_EQ(menu.state, row.from);
    EXPECT_EQ(menu.transition_alpha, 248);
    EXPECT_TRUE(entered_states.empty());
    // The 32nd step would give 256, which is held at 255. The same update switches the state,
    // turns the direction to 1 and runs the callback.
    updates(1);
    EXPECT_EQ(menu.state, row.to);
    EXPECT_EQ(menu.transition_alpha, 255);
    EXPECT_EQ(menu.transition_direction, 1);
    ASSERT_EQ(entered_states, std::vector<MenuState>{row.to});
    EXPECT_EQ(state_seen_by_callback, std::vector<MenuState>{row.to})
        << "the state changes before the callback";

    // Brightening starts from 255, not 256, so 31 steps leave 255 - 248 = 7. The next step would
    // reach -1 and is held at 0, which ends the fade.
    updates(FADE_HALF - 1);
    EXPECT_TRUE(menu.transitioning);
    EXPECT_EQ(menu.transition_alpha, 7);
    updates(1);
    EXPECT_FALSE(menu.transitioning);
    EXPECT_EQ(menu.transition_alpha, 0);
    EXPECT_EQ(menu.transition_target, row.to) << "target and direction stay after a fade";
    EXPECT_EQ(menu.transition_direction, 1);
    // Still one entry, so the end of the brightening half does not report the screen a second
    // time.
    EXPECT_EQ(entered_states.size(), 1u);
}

// Back leads to a different target depending on the screen, so the same button appears in several
// rows. Resume is absent since it changes the state without a fade.
INSTANTIATE_TEST_SUITE_P(
    TransitionTable, MenuFadeTableTest,
    ::testing::Values(
        FadeRow{MenuState::MainMenu, &MenuSystem::play_btn, MenuState::UrlInput},
        FadeRow{MenuState::MainMenu, &MenuSystem::char_btn, MenuState::CharacterSelect},
        FadeRow{MenuState::MainMenu, &MenuSystem::credits_btn, MenuState::Credits},
        FadeRow{MenuState::UrlInput, &MenuSystem::back_btn, MenuState::MainMenu},
        FadeRow{MenuState::CharacterSelect, &MenuSystem::back_btn, MenuState::MainMenu},
        FadeRow{MenuState::CharacterSelect, &MenuSystem::select_btn, MenuState::LevelSelect},
        FadeRow{MenuState::LevelSelect, &MenuSystem::back_btn, MenuState::CharacterSelect},
        FadeRow{MenuState::LevelSelect, &MenuSystem::start_level_btn, MenuState::Playing},
        FadeRow{MenuState::LevelSelect, &MenuSystem::url_again_btn, MenuState::UrlInput},
        FadeRow{MenuState::Paused, &MenuSystem::quit_btn, MenuState::MainMenu},
        FadeRow{MenuState::Results, &MenuSystem::replay_btn, MenuState::LevelSelect},
        FadeRow{MenuState::Results, &MenuSystem::main_menu_btn, MenuState::MainMenu},
        FadeRow{MenuState::Credits, &MenuSystem::back_btn, MenuState::MainMenu}));

// Buttons of other screens do nothing: a click only counts on the screen that shows it.
TEST_F(MenuSystemTest, ButtonsOfOtherScreensAreNotOffered) {
    // Resume on the main menu is a near miss: its centre (640, 325) lies 5 px above the play
    // button, which starts at y 330.
    const std::vector<std::pair<MenuState, Button MenuSystem::*>> foreign = {
        {MenuState::MainMenu, &MenuSystem::back_btn},
        {MenuState::MainMenu, &MenuSystem::resume_btn},
        {MenuState::CharacterSelect, &MenuSystem::start_level_btn},
        {MenuState::Credits, &MenuSystem::play_btn},
        {MenuState::Playing, &MenuSystem::resume_btn},
        {MenuState::Playing, &MenuSystem::start_level_btn}};
    for (const auto& [state, button] : foreign) {
        menu.state = state;
        click(menu.*button);
        EXPECT_FALSE(menu.transitioning) << menu_state_name(state);
        // The state needs its own check because resume switches at once and would leave
        // transitioning false even if it had been accepted.
        EXPECT_EQ(menu.state, state);
    }
}

// Checks both halves of the fade separately, since the state has already changed in the second
// half and the new screen could otherwise start taking input too early.
TEST_F(MenuSystemTest, InputDuringAFadeIsDroppedAndHoverFrozen) {
    click(menu.play_btn);
    updates(5);
    menu.handle_event(motion_event(600, 425));  // over CHARACTERS
    menu.handle_event(press_event(600, 425));
    EXPECT_FALSE(menu.char_btn.hovered);
    EXPECT_TRUE(menu.play_btn.hovered) << "frozen for the whole fade";
    EXPECT_EQ(menu.transition_target, MenuState::UrlInput);

    // 5 + 27 updates make the 32 of the darkening half, so the address screen is current but still
    // brightening.
    updates(FADE_HALF - 5);
    ASSERT_EQ(menu.state, MenuState::UrlInput);
    focus_field();
    menu.handle_event(text_event("x"));
    EXPECT_FALSE(menu.url_input.active) << "brightening drops input too";
    EXPECT_EQ(menu.url_input.text, "");
    updates(FADE_HALF);
    focus_field();
    menu.handle_event(text_event("x"));
    EXPECT_EQ(menu.url_input.text, "x");
}

// A new start overwrites target, direction and alpha. After 10 updates alpha had reached 80; it
// drops to 0 and the full 32 updates are needed again, so the first target, the address screen, is
// never entered.
TEST_F(MenuSystemTest, StartingAFadeDuringAFadeRestartsFromClear) {
    click(menu.play_btn);
    updates(10);
    menu.start_transition(MenuState::Credits);
    EXPECT_EQ(menu.transition_alpha, 0);
    EXPECT_EQ(menu.transition_direction, -1);
    EXPECT_EQ(menu.transition_target, MenuState::Credits);
    updates(FADE_HALF);
    EXPECT_EQ(menu.state, MenuState::Credits);

    // By now the state is already Credits and alpha is falling. A restart here darkens again from
    // 0 instead of going on from the current value.
    updates(4);  // brightening
    menu.start_transition(MenuState::MainMenu);
    EXPECT_EQ(menu.transition_direction, -1);
    EXPECT_EQ(menu.transition_alpha, 0);
    updates(FADE_HALF);
    EXPECT_EQ(entered_states, (std::vector<MenuState>{MenuState::Credits, MenuState::MainMenu}));
}

// reset_transition() runs inside update() here, at the moment of the switch. Whatever update()
// does after the callback must not write alpha 255 or direction 1 over the cleared values.
TEST_F(MenuSystemTest, CallbackMayCancelTheFadeAtFullBlack) {
    menu.on_state_enter = [this](MenuState entered) {
        entered_states.push_back(entered);
        menu.reset_transition();
    };
    menu.state = MenuState::LevelSelect;
    click(menu.start_level_btn);
    updates(FADE_HALF);
    EXPECT_EQ(menu.state, MenuState::Playing);
    EXPECT_FALSE(menu.transitioning);
    EXPECT_FALSE(menu.transition_target.has_value());
    EXPECT_EQ(menu.transition_direction, 0);
    EXPECT_EQ(menu.transition_alpha, 0);
    // Further updates must find no fade left to continue, or the state could be entered twice.
    updates(3);
    EXPECT_EQ(entered_states, std::vector<MenuState>{MenuState::Playing});
}

TEST_F(MenuSystemTest, ResetTransitionLeavesTheStateAlone) {
    click(menu.play_btn);
    updates(12);
    menu.reset_transition();
    EXPECT_EQ(menu.state, MenuState::MainMenu);
    EXPECT_FALSE(menu.transitioning);
    // Longer than the 32 updates a darkening half takes, so a fade that had survived the reset
    // would have changed the state by now.
    updates(40);
    EXPECT_EQ(menu.state, MenuState::MainMenu);
    EXPECT_TRUE(entered_states.empty());
}

TEST_F(MenuSystemTest, FadeWithoutCallbackStillChangesState) {
    // Its on_state_enter is an empty std::function. Calling that would throw
    // std::bad_function_call, so update() has to test it first.
    MenuSystem bare(canvas);
    bare.start_transition(MenuState::Results);
    for (int i = 0; i < 2 * FADE_HALF; ++i) {
        bare.update(1.0);
    }
    EXPECT_EQ(bare.state, MenuState::Results);
    EXPECT_FALSE(bare.transitioning);
}

// Alpha grows by 8 per call whether dt is 0.25 or 4.0, so the length of a fade is counted in
// updates, not in time.
TEST_F(MenuSystemTest, FadeStepsIgnoreDt) {
    click(menu.play_btn);
    menu.update(0.25);
    EXPECT_EQ(menu.transition_alpha, 8);
    menu.update(4.0);
    EXPECT_EQ(menu.transition_alpha, 16);
}

// The index runs from 0 to 4. Left from 0 wraps to 4, and right from 4 wraps to 0.
TEST_F(MenuSystemTest, CraftArrowsWrapAroundWithoutAFade) {
    menu.state = MenuState::CharacterSelect;
    click(menu.char_left_btn);
    EXPECT_EQ(menu.selected_character, 4);
    // (0, 0) lies outside the arrow, but no motion has cleared its hover flag, so the index steps
    // from 4 to 3.
    menu.handle_event(press_event(0, 0));  // still hovered: clicks again
    EXPECT_EQ(menu.selected_character, 3);
    click(menu.char_right_btn);
    click(menu.char_right_btn);
    EXPECT_EQ(menu.selected_character, 0);
    menu.selected_character = 4;
    click(menu.char_right_btn);
    EXPECT_EQ(menu.selected_character, 0);
    EXPECT_FALSE(menu.transitioning);
}

TEST_F(MenuSystemTest, BandButtonsOnlyChooseTheBand) {
    menu.state = MenuState::LevelSelect;
    // The order starts away from the initial 0 and changes the value on each click, so choosing
    // band 0 is proved as well.
    for (int i : {2, 3, 0, 1}) {
        click(menu.level_buttons[i]);
        EXPECT_EQ(menu.current_level, i);
    }
    EXPECT_FALSE(menu.transitioning);
    EXPECT_EQ(menu.state, MenuState::LevelSelect);
}

TEST_F(MenuSystemTest, ResumeReturnsToPlayAtOnceWithoutCallback) {
    menu.state = MenuState::Paused;
    click(menu.resume_btn);
    EXPECT_EQ(menu.state, MenuState::Playing);
    EXPECT_FALSE(menu.transitioning);
    // More than the 64 updates of a whole fade, so a callback delayed by a hidden transition would
    // show up.
    updates(70);
    EXPECT_TRUE(entered_states.empty());
}

TEST_F(MenuSystemTest, EscapeLeavesOnlyTheCredits) {
    for (MenuState state : {MenuState::MainMenu, MenuState::CharacterSelect, MenuState::LevelSelect,
                            MenuState::Results, MenuState::UrlInput, MenuState::Paused}) {
        menu.state = state;
        menu.handle_event(key_event(SDLK_ESCAPE));
        EXPECT_FALSE(menu.transitioning) << menu_state_name(state);
    }
    // Credits comes last because Escape starts a fade there, and a running fade would drop the key
    // presses of the loop above.
    menu.state = MenuState::Credits;
    menu.handle_event(key_event(SDLK_ESCAPE));
    EXPECT_EQ(menu.transition_target, MenuState::MainMenu);
}

// An unfocused field does not report Return, so the menu has to submit by itself in that case.
// With focus both could react, yet two presses must give exactly two submits.
TEST_F(MenuSystemTest, ReturnSubmitsTheTrimmedAddressWithOrWithoutFocus) {
    menu.state = MenuState::UrlInput;
    menu.url_input.text = "  https://example.test/a  ";
    menu.handle_event(key_event(SDLK_RETURN));
    focus_field();
    menu.handle_event(key_event(SDLK_RETURN));
    EXPECT_EQ(submitted,
              (std::vector<std::string>{"https://example.test/a", "https://example.test/a"}));
    EXPECT_EQ(menu.state, MenuState::UrlInput);
    EXPECT_FALSE(menu.transitioning);
}

TEST_F(MenuSystemTest, LoadSongButtonSubmitsOnce) {
    menu.state = MenuState::UrlInput;
    menu.url_input.text = "abc";
    click(menu.submit_btn);
    EXPECT_EQ(submitted, std::vector<std::string>{"abc"});
}

// The text is valid in the first half, so only the key can be the reason for no submit. In the
// second half the key and button are valid, and the trimmed text is empty.
TEST_F(MenuSystemTest, NothingIsSubmittedByKeypadEnterOrABlankAddress) {
    menu.state = MenuState::UrlInput;
    menu.url_input.text = "abc";
    menu.handle_event(key_event(SDLK_KP_ENTER));
    focus_field();
    menu.handle_event(key_event(SDLK_KP_ENTER));
    EXPECT_TRUE(submitted.empty());

    menu.url_input.text = "    ";
    menu.handle_event(key_event(SDLK_RETURN));
    click(menu.submit_btn);
    EXPECT_TRUE(submitted.empty());
}

TEST_F(MenuSystemTest, SubmitWithoutCallbackIsHarmless) {
    // Assigning nullptr empties the std::function, so the menu must check it before the call.
    // Return then leaves the screen as it was.
    menu.on_url_submit = nullptr;
    menu.state = MenuState::UrlInput;
    menu.url_input.text = "abc";
    menu.handle_event(key_event(SDLK_RETURN));
    EXPECT_EQ(menu.state, MenuState::UrlInput);
}

// A blank address starts no new load, so the message about the last one stays visible. The first
// address that is not blank after trimming clears it.
TEST_F(MenuSystemTest, LoadErrorClearsOnlyOnANonEmptySubmit) {
    menu.state = MenuState::UrlInput;
    menu.load_error = "Download failed";
    menu.url_input.text = "  ";
    menu.handle_event(key_event(SDLK_RETURN));
    EXPECT_EQ(menu.load_error, "Download failed");
    menu.url_input.text = "abc";
    menu.handle_event(key_event(SDLK_RETURN));
    EXPECT_EQ(menu.load_error, "");
}

// One press has to reach both the field, which loses focus because (80, 40) is outside it, and the
// back button, which starts the fade.
TEST_F(MenuSystemTest, BackOnTheAddressScreenAlsoTakesTheFocus) {
    menu.state = MenuState::UrlInput;
    focus_field();
    ASSERT_TRUE(menu.url_input.active);
    click(menu.back_btn);
    EXPECT_FALSE(menu.url_input.active);
    EXPECT_EQ(menu.transition_target, MenuState::MainMenu);
}

TEST_F(MenuSystemTest, TypingAndPasteReachTheFieldOnlyOnTheAddressScreen) {
    menu.url_input.clipboard = [] { return std::string("pasted"); };
    // Sets focus directly because a press would not reach the field from the main menu. Only the
    // screen can then explain why the first "a" is lost.
    menu.url_input.active = true;
    menu.handle_event(text_event("a"));
    EXPECT_EQ(menu.url_input.text, "");
    menu.state = MenuState::UrlInput;
    menu.handle_event(text_event("a"));
    menu.handle_event(key_event(SDLK_v, KMOD_LCTRL));
    EXPECT_EQ(menu.url_input.text, "apasted");
}

// The timer must not run on other screens: 31 updates there leave it at 0, while the same 31 on
// the address screen flip the cursor.
TEST_F(MenuSystemTest, CursorBlinksOnlyOnTheAddressScreen) {
    updates(31);
    EXPECT_TRUE(menu.url_input.cursor_visible);
    EXPECT_EQ(menu.url_input.cursor_timer, 0);
    menu.state = MenuState::UrlInput;
    updates(31);
    EXPECT_FALSE(menu.url_input.cursor_visible);
}

TEST_F(MenuSystemTest, BlinkRunsInTheUpdateThatEntersTheAddressScreen) {
    click(menu.play_btn);
    updates(FADE_HALF);
    ASSERT_EQ(menu.state, MenuState::UrlInput);
    // Exactly 1.0 after 32 updates: the first 31 ran on the main menu and did not count, and the
    // last one switched the state before it updated the field.
    EXPECT_EQ(menu.url_input.cursor_timer, 1.0);
}

TEST_F(MenuSystemTest, FieldKeepsTextAndFocusBetweenVisits) {
    menu.state = MenuState::UrlInput;
    focus_field();
    menu.handle_event(text_event("q"));
    // Assigned directly so that no press outside the field takes the focus away. The click on
    // url_again_btn is then handled by the level screen and does not reach the field.
    menu.state = MenuState::LevelSelect;
    click(menu.url_again_btn);
    finish_fade();
    EXPECT_EQ(menu.url_input.text, "q");
    EXPECT_TRUE(menu.url_input.active);
}

// The play button gets no motion while the address screen is shown, so its flag stays as the first
// click left it, even though the pointer has moved to the back button.
TEST_F(MenuSystemTest, HoverFlagSurvivesLeavingTheScreen) {
    click(menu.play_btn);
    finish_fade();
    click(menu.back_btn);
    finish_fade();
    ASSERT_EQ(menu.state, MenuState::MainMenu);
    EXPECT_TRUE(menu.play_btn.hovered);
}

// Goes through real clicks only, with audio_info never set. Each fading click is followed by
// finish_fade(), as the next click would otherwise be dropped.
TEST_F(MenuSystemTest, JourneyFromMainMenuIntoPlayNeedsNoSong) {
    click(menu.char_btn);
    finish_fade();
    click(menu.char_right_btn);
    click(menu.select_btn);
    finish_fade();
    ASSERT_EQ(menu.state, MenuState::LevelSelect);
    click(menu.level_buttons[2]);
    click(menu.start_level_btn);
    finish_fade();
    EXPECT_EQ(menu.state, MenuState::Playing);
    EXPECT_EQ(menu.selected_character, 1);
    EXPECT_EQ(menu.current_level, 2);
    EXPECT_EQ(entered_states, (std::vector<MenuState>{MenuState::CharacterSelect,
                                                      MenuState::LevelSelect, MenuState::Playing}));
}

// Paints a known grey first and compares with the same grey under a black rectangle of alpha 248,
// so the test does not depend on how the canvas rounds its blending.
TEST_F(MenuSystemTest, DrawShowsTheFadeOverlayAtItsAlpha) {
    menu.state = MenuState::Playing;  // draws nothing itself
    canvas.fill(Rgb{200, 200, 200});
    menu.start_transition(MenuState::MainMenu);
    updates(FADE_HALF - 1);
    menu.draw();
    Canvas expected(1280, 720);
    expected.fill(Rgb{200, 200, 200});
    expected.fill_rect({0, 0, 1280, 720}, Rgba(BLACK, 248));
    EXPECT_EQ(canvas.pixel(640, 360), expected.pixel(640, 360));
    EXPECT_EQ(canvas.pixel(0, 719), expected.pixel(0, 719));

    // With the fade cleared, draw() must leave the new grey untouched, which shows that the
    // overlay is tied to the transition.
    menu.reset_transition();
    canvas.fill(Rgb{200, 200, 200});
    menu.draw();
    EXPECT_EQ(canvas.rgb_at(640, 360), (Rgb{200, 200, 200}));
}

}  // namespace
