// The menus on a controller, with synthesised controller events: the focus each screen starts
// with, the D-pad's moves, A pressing the focused button (and not the hovered one), B as BACK,
// and the focus ring's coming and going.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "menu/menu.h"
#include "support/menu_test_events.h"

namespace {

// Drives a MenuSystem with synthesised controller and mouse events and reads the effect from its
// focused button, its transition target or the drawn pixels. Tests start on the main menu or
// assign menu.state directly, which skips the fade. A press that leads to another screen sets
// transition_target at once, while state follows only after the fade has been updated to its end,
// which is what finish_fade is for.
class MenuFocusTest : public ::testing::Test {
  protected:
    MenuFocusTest() : menu(canvas) {}

    void pad(SDL_GameControllerButton button) { menu.handle_event(pad_press_event(button)); }
    // The number of updates is fixed instead of waiting for the fade to report its end, so a fade
    // that never finishes fails the next check on state and does not hang the run.
    void finish_fade() {
        for (int i = 0; i < 64; ++i) {
            menu.update(1.0);
        }
    }

    // Must be declared before menu, which is constructed with it and draws on it.
    Canvas canvas{1280, 720};
    MenuSystem menu;
};

TEST_F(MenuFocusTest, EachScreenStartsOnItsMainButtonAndTheDpadMovesToTheNearestInItsDirection) {
    struct Move {
        MenuState screen;
        std::vector<SDL_GameControllerButton> presses;
        // A pointer to member names the button without needing the fixture's menu. It cannot name
        // an element of level_buttons, so the bands have a test of their own.
        Button MenuSystem::*expected;
    };
    // An empty list of presses checks the starting focus. Three presses down the main menu already
    // reach OPTIONS, and the fourth finds nothing below. On the pilot screen, left and then right
    // ends on the right arrow, not back on SELECT: a move goes by position and not by where the
    // focus came from.
    const std::vector<Move> moves = {
        {MenuState::MainMenu, {}, &MenuSystem::play_btn},
        {MenuState::MainMenu, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, &MenuSystem::char_btn},
        {MenuState::MainMenu,
         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
         &MenuSystem::options_btn},  // the last one holds the focus
        {MenuState::MainMenu, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, &MenuSystem::play_btn},
        {MenuState::UrlInput, {}, &MenuSystem::submit_btn},
        {MenuState::UrlInput, {SDL_CONTROLLER_BUTTON_DPAD_UP}, &MenuSystem::back_btn},
        {MenuState::CharacterSelect, {}, &MenuSystem::select_btn},
        {MenuState::CharacterSelect, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, &MenuSystem::char_left_btn},
        {MenuState::CharacterSelect,
         {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
         &MenuSystem::char_right_btn},
        {MenuState::LevelSelect, {}, &MenuSystem::start_level_btn},
        {MenuState::LevelSelect, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, &MenuSystem::url_again_btn},
        {MenuState::Paused, {}, &MenuSystem::resume_btn},
        {MenuState::Paused, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, &MenuSystem::quit_btn},
        {MenuState::Results, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, &MenuSystem::main_menu_btn},
        {MenuState::Credits, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, &MenuSystem::back_btn},
    };
    for (const Move& move : moves) {
        menu.state = move.screen;
        menu.focused_button();  // entering a screen resets its focus
        // Neighbouring rows often use the same screen. Without this stop in a state that has no
        // focus, a row would begin where the row before it left off, for example on CHARACTERS
        // instead of PLAY.
        menu.state = MenuState::Playing;
        EXPECT_EQ(menu.focused_button(), nullptr);
        menu.state = move.screen;
        for (const SDL_GameControllerButton press : move.presses) {
            pad(press);
        }
        // The addresses are compared, so it must be this very button. Member access binds tighter
        // than .*, which makes the operand menu.*(move.expected).
        EXPECT_EQ(menu.focused_button(), &(menu.*move.expected))
            << menu_state_name(move.screen) << " after " << move.presses.size() << " presses";
    }
}

TEST_F(MenuFocusTest, LevelSelectBandsAreReachedFromStartLevel) {
    menu.state = MenuState::LevelSelect;
    pad(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(menu.focused_button(), &menu.level_buttons[1]);
    pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(menu.focused_button(), &menu.level_buttons[0]);
    pad(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(menu.focused_button(), &menu.back_btn);
    pad(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(menu.transition_target, MenuState::CharacterSelect);
}

TEST_F(MenuFocusTest, APressesTheFocusedButtonNotTheHoveredOne) {
    menu.handle_event(motion_event(menu.credits_btn.rect.x + 5, menu.credits_btn.rect.y + 5));
    // Without a proven hover on CREDITS the check below would say nothing about hover against
    // focus. The focus is still on PLAY, which leads to the address screen.
    ASSERT_TRUE(menu.credits_btn.hovered);
    pad(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(menu.transition_target, MenuState::UrlInput);
}

TEST_F(MenuFocusTest, BGoesBackWhereTheScreenHasABackButtonOnly) {
    const std::vector<std::pair<MenuState, std::optional<MenuState>>> cases = {
        {MenuState::UrlInput, MenuState::MainMenu},
        {MenuState::CharacterSelect, MenuState::MainMenu},
        {MenuState::LevelSelect, MenuState::CharacterSelect},
        {MenuState::Credits, MenuState::MainMenu},
        {MenuState::MainMenu, std::nullopt},
        {MenuState::Paused, std::nullopt},
        {MenuState::Results, std::nullopt},
    };
    for (const auto& [screen, back_to] : cases) {
        // Input is dropped while a fade runs, so the fade begun by the previous case has to be
        // cleared before the next press can count.
        menu.reset_transition();
        menu.state = screen;
        pad(SDL_CONTROLLER_BUTTON_B);
        // The target counts only while a fade runs; a screen where B does nothing compares as
        // nullopt.
        EXPECT_EQ(menu.transitioning ? menu.transition_target : std::nullopt, back_to)
            << menu_state_name(screen);
    }
}

TEST_F(MenuFocusTest, ControllerInputDuringAFadeIsDropped) {
    pad(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(menu.transitioning);
    pad(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(menu.transition_target, MenuState::UrlInput);
    finish_fade();
    // Had the B been kept for later, it would have acted as BACK on this screen and started a fade
    // to the main menu.
    EXPECT_EQ(menu.state, MenuState::UrlInput);
    EXPECT_EQ(menu.focused_button(), &menu.submit_btn);
}

TEST_F(MenuFocusTest, TheRingShowsFromAControllerPressUntilThePointerMoves) {
    const IRect rect = menu.play_btn.rect;
    // Draws a fresh frame on every call and samples a point 4 px left of PLAY at half its height,
    // outside the button itself, where only the ring is yellow.
    const auto ring_drawn = [&] {
        menu.draw();
        return canvas.rgb_at(rect.x - 4, rect.y + rect.h / 2) == NEON_YELLOW;
    };
    EXPECT_FALSE(ring_drawn());
    // The focus stays on PLAY after this press, so the ring is looked for at the same button
    // throughout.
    pad(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_TRUE(ring_drawn());
    menu.handle_event(motion_event(10, 10));
    EXPECT_FALSE(ring_drawn());
}

}  // namespace
