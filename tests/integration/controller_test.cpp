// A game controller through SDL's own event path: a virtual controller (SDL's virtual joystick,
// which SDL maps as a game controller) plugged into the real frame loop of a headless game, its
// buttons and stick set between frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/game.h"

namespace {

// A controller that SDL opens as a game controller with the standard layout.
class VirtualController {
  public:
    VirtualController() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Vantorix test pad";
        device_index_ = SDL_JoystickAttachVirtualEx(&desc);
        joystick_ = device_index_ < 0 ? nullptr : SDL_JoystickOpen(device_index_);
    }
    ~VirtualController() { unplug(); }
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    bool plugged_in() const { return joystick_ != nullptr; }
    void unplug() {
        if (joystick_ != nullptr) {
            const int index = device_index();
            SDL_JoystickClose(joystick_);
            joystick_ = nullptr;
            SDL_JoystickDetachVirtual(index);
        }
    }
    void set_button(SDL_GameControllerButton button, bool held) {
        SDL_JoystickSetVirtualButton(joystick_, button, held ? 1 : 0);
    }
    // Stick position, each axis -32,768 to 32,767, y downwards.
    void set_stick(Sint16 x, Sint16 y) {
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, x);
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, y);
    }

  private:
    // Indices shift as devices come and go; the instance id stays.
    int device_index() const {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                return i;
            }
        }
        return device_index_;
    }

    int device_index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class ControllerTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // SDL drops controller input while no window of the program has the keyboard focus,
        // and the dummy driver's window never gets it.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        game = std::make_unique<Game>();
        pad = std::make_unique<VirtualController>();
        ASSERT_TRUE(pad->plugged_in()) << SDL_GetError();
        frame();  // the game opens the controller when it sees it arrive
        ASSERT_EQ(game->controllers.count(), 1);
    }
    void TearDown() override {
        pad.reset();
        game.reset();
    }

    void frame() { game->run_frame(); }

    // A press and release, each seen by one frame.
    void press(SDL_GameControllerButton button) {
        pad->set_button(button, true);
        frame();
        pad->set_button(button, false);
        frame();
    }

    // Frames until the menu's fade has ended (or play has begun).
    void settle() {
        for (int i = 0; i < 200 && game->menu->transitioning && game->state == PlayState::Menu;
             ++i) {
            frame();
        }
    }

    void start_level(int band = 0) {
        game->player = std::make_shared<PlayerShip>(CHARACTERS[game->menu->selected_character]);
        game->menu->set_player(game->player);
        game->start_level(band);
    }

    std::unique_ptr<Game> game;
    std::unique_ptr<VirtualController> pad;
};

// What the pad holds for some frames, and the arrow keys that must steer the same.
struct SteeringStep {
    int frames;
    std::vector<SDL_GameControllerButton> buttons;
    Sint16 stick_x;
    Sint16 stick_y;
    SteeringKeys keys;  // left, right, up, down
};

TEST_F(ControllerTest, SteeringEqualsTheArrowKeysFrameByFrame) {
    start_level();
    PlayerShip keyboard_ship(CHARACTERS[game->menu->selected_character]);
    const std::vector<SteeringStep> steps = {
        {12, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 0, 0, {true, false, false, false}},
        {12,
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
         0,
         0,
         {false, true, true, false}},
        // Both of a pair held: right and down win, as on the keyboard.
        {6,
         {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
          SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
         0,
         0,
         {true, true, true, true}},
        {10, {}, 0, 0, {}},
        {12, {}, -32768, 0, {true, false, false, false}},
        {12, {}, 30000, 30000, {false, true, false, true}},
        // Within the dead zone the stick steers nothing.
        {8, {}, 5000, -5000, {}},
        // Tilted 20 degrees off straight down: down alone, as the D-pad would.
        {10, {}, 11000, 30000, {false, false, false, true}},
        {10, {}, -20000, -20000, {true, false, true, false}},
        {10, {}, 0, 0, {}},
    };
    int frame_number = 0;
    for (const SteeringStep& step : steps) {
        for (const SDL_GameControllerButton button : step.buttons) {
            pad->set_button(button, true);
        }
        pad->set_stick(step.stick_x, step.stick_y);
        for (int i = 0; i < step.frames; ++i) {
            frame();
            ++frame_number;
            keyboard_ship.handle_input(step.keys);
            ASSERT_DOUBLE_EQ(game->player->x, keyboard_ship.x) << "frame " << frame_number;
            ASSERT_DOUBLE_EQ(game->player->y, keyboard_ship.y) << "frame " << frame_number;
        }
        for (const SDL_GameControllerButton button : step.buttons) {
            pad->set_button(button, false);
        }
    }
    EXPECT_NE(game->player->x, 0.0);
}

TEST_F(ControllerTest, MenuWalkFromTheMainMenuToALevelStart) {
    MenuSystem& menu = *game->menu;
    ASSERT_EQ(menu.state, MenuState::MainMenu);
    EXPECT_EQ(menu.focused_button(), &menu.play_btn);

    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_EQ(menu.focused_button(), &menu.char_btn);
    // The focus shows as a ring around the button.
    const IRect ring = menu.char_btn.rect;
    EXPECT_EQ(game->screen.rgb_at(ring.x - 4, ring.y + ring.h / 2), NEON_YELLOW);
    press(SDL_CONTROLLER_BUTTON_A);
    settle();
    ASSERT_EQ(menu.state, MenuState::CharacterSelect);
    ASSERT_EQ(menu.focused_button(), &menu.select_btn);

    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    ASSERT_EQ(menu.focused_button(), &menu.char_right_btn);
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(menu.selected_character, 1);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_EQ(menu.focused_button(), &menu.select_btn);
    press(SDL_CONTROLLER_BUTTON_A);
    settle();
    ASSERT_EQ(menu.state, MenuState::LevelSelect);

    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    ASSERT_EQ(menu.focused_button(), &menu.level_buttons[2]);
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(menu.current_level, 2);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_EQ(menu.focused_button(), &menu.start_level_btn);
    press(SDL_CONTROLLER_BUTTON_A);
    settle();

    ASSERT_EQ(game->state, PlayState::Playing);
    EXPECT_EQ(game->current_band, 2);
    EXPECT_EQ(game->player->max_shield, CHARACTERS[1].shield);
}

TEST_F(ControllerTest, StartPausesAndResumesAndTheUnpluggedPadPausesPlay) {
    start_level();
    press(SDL_CONTROLLER_BUTTON_START);
    ASSERT_EQ(game->state, PlayState::Paused);
    EXPECT_EQ(game->menu->state, MenuState::Paused);
    EXPECT_EQ(game->menu->focused_button(), &game->menu->resume_btn);
    press(SDL_CONTROLLER_BUTTON_START);
    ASSERT_EQ(game->state, PlayState::Playing);

    // The pause screen's own button, pressed with A.
    press(SDL_CONTROLLER_BUTTON_START);
    press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(game->state, PlayState::Playing);

    pad->unplug();
    frame();
    EXPECT_EQ(game->state, PlayState::Paused);
    EXPECT_EQ(game->controllers.count(), 0);
    VirtualController another;
    ASSERT_TRUE(another.plugged_in());
    frame();
    EXPECT_EQ(game->controllers.count(), 1);
}

TEST_F(ControllerTest, AfterAGameOverARetriesAndBLeaves) {
    start_level(1);
    game->game_over = true;
    const std::shared_ptr<PlayerShip> lost = game->player;
    press(SDL_CONTROLLER_BUTTON_START);  // no pause over a lost level
    EXPECT_EQ(game->state, PlayState::Playing);
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_FALSE(game->game_over);
    EXPECT_NE(game->player, lost);
    EXPECT_EQ(game->current_band, 1);
    EXPECT_EQ(game->state, PlayState::Playing);

    game->game_over = true;
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_EQ(game->menu->state, MenuState::LevelSelect);
}

}  // namespace
