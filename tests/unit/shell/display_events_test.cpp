// What changes the display or stops play from outside: F11 and Alt+Return, the window losing
// focus, minimised or hidden (a pause in the same frame, never a resume), calm visuals (no shake,
// no strobe, a still tunnel behind the pause screen), the health notice, and how these settings
// are kept and stay in step with the options screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files/xdg_folders.h"
#include "profile/profile.h"
#include "support/acquire_fixtures.h"
#include "support/menu_test_events.h"
#include "support/play_game_fixture.h"
#include "support/scratch_directory.h"

namespace {

SDL_Event window_event(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

SDL_Event pad_button_event(Uint8 button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = button;
    return event;
}

std::vector<std::uint32_t> pixels_of(const Canvas& canvas) {
    const std::uint32_t* start = canvas.pixels();
    return {start, start + static_cast<std::size_t>(canvas.width()) * canvas.height()};
}

// Each test's game keeps its settings in folders of its own, so a switch left on by one test
// does not open the next one's window full screen.
class DisplayEvents : public PlayGame {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folders.ok());
        config_.emplace("XDG_CONFIG_HOME", folders.file("config"));
        state_.emplace("XDG_STATE_HOME", folders.file("state"));
        PlayGame::SetUp();
    }

    // Runs one whole frame of the frame loop with `event` waiting in SDL's queue.
    void frame_with(SDL_Event event) {
        SDL_PushEvent(&event);
        game->run_frame();
    }

    // The settings as the next game would read them.
    static Settings stored() {
        return Profile(xdg_folders::config_folder("vantorix"),
                       xdg_folders::state_folder("vantorix"))
            .settings();
    }

    // The game, its options screen and its file agree on the two switches.
    void expect_switches(bool full_screen, bool calm) {
        EXPECT_EQ(game->profile->settings().full_screen, full_screen);
        EXPECT_EQ(game->menu->settings.full_screen, full_screen);
        EXPECT_EQ(stored().full_screen, full_screen);
        EXPECT_EQ(game->view->full_screen(), full_screen);
        EXPECT_EQ(game->calm_visuals(), calm);
        EXPECT_EQ(game->menu->settings.calm_visuals, calm);
        EXPECT_EQ(stored().calm_visuals, calm);
        EXPECT_EQ(game->tunnel.calm, calm);
    }

    // Clicks the options screen's switch of `label`.
    void click_switch(const std::string& label) {
        game->menu->state = MenuState::Options;
        for (const OptionRow& row : game->menu->option_rows) {
            if (row.label == label) {
                const IRect& place = row.increase.rect;
                game->handle_event(motion_event(place.x + place.w / 2, place.y + place.h / 2));
                game->handle_event(press_event(place.x + place.w / 2, place.y + place.h / 2));
                return;
            }
        }
        ADD_FAILURE() << "no row " << label;
    }

    ScratchDirectory folders;

  private:
    std::optional<acquire_test::ScopedEnvironment> config_;
    std::optional<acquire_test::ScopedEnvironment> state_;
};

TEST_F(DisplayEvents, LosingTheWindowPausesPlayInTheSameFrameAndNothingResumesIt) {
    for (Uint8 what :
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
        begin_level(1);
        game->run_frame();
        ASSERT_EQ(game->state, PlayState::Playing);
        frame_with(window_event(what));
        EXPECT_EQ(game->state, PlayState::Paused) << int(what);
        EXPECT_EQ(game->menu->state, MenuState::Paused) << int(what);
        // The frame that handled the event drew the pause screen, as Escape gives it.
        const std::vector<std::uint32_t> after_event = pixels_of(game->screen);
        game->resume_game();
        game->handle_event(key_event(SDLK_ESCAPE));
        game->draw();
        EXPECT_TRUE(pixels_of(game->screen) == after_event) << int(what);

        for (Uint8 back : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_RESTORED,
                           SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_EXPOSED}) {
            frame_with(window_event(back));
            EXPECT_EQ(game->state, PlayState::Paused) << int(back);
        }
        game->return_to_menu();
    }
}

TEST_F(DisplayEvents, LosingTheWindowOutsideFlightChangesNothing) {
    frame_with(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_EQ(game->menu->state, MenuState::MainMenu);

    begin_level(0);
    game->game_over = true;
    frame_with(window_event(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(game->state, PlayState::Playing);
    EXPECT_TRUE(game->game_over);
}

TEST_F(DisplayEvents, F11AndAltReturnToggleFullScreenAndAreKept) {
    struct Case {
        SDL_Event event;
        bool full_screen;
    };
    const std::vector<Case> cases = {
        {key_event(SDLK_F11), true},
        {key_event(SDLK_F11), false},
        {key_event(SDLK_RETURN, KMOD_LALT), true},
        {key_event(SDLK_KP_ENTER, KMOD_RALT), false},
    };
    for (const Case& c : cases) {
        game->handle_event(c.event);
        expect_switches(c.full_screen, false);
    }
    // A held key's repeats do not toggle again, and Return alone is no toggle.
    SDL_Event repeat = key_event(SDLK_F11);
    repeat.key.repeat = 1;
    game->handle_event(repeat);
    game->handle_event(key_event(SDLK_RETURN));
    expect_switches(false, false);
}

TEST_F(DisplayEvents, AltReturnAfterAGameOverTogglesFullScreenInsteadOfRetrying) {
    begin_level(2);
    game->game_over = true;
    game->level_time = 5;
    game->handle_event(key_event(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(game->game_over);
    EXPECT_TRUE(game->profile->settings().full_screen);
}

TEST_F(DisplayEvents, F9TogglesCalmVisualsAndKeepsThem) {
    game->handle_event(key_event(SDLK_F9));
    expect_switches(false, true);
    game->handle_event(key_event(SDLK_F9));
    expect_switches(false, false);
}

// The options screen's switches and the keys change the same settings, either way round, and
// the next game starts with them.
TEST_F(DisplayEvents, TheOptionsSwitchesAndTheKeysStayInStepAndTheNextGameStartsWithThem) {
    click_switch("Full screen");
    expect_switches(true, false);
    click_switch("Calm visuals");
    expect_switches(true, true);
    game->handle_event(key_event(SDLK_F11));
    expect_switches(false, true);
    game->handle_event(key_event(SDLK_F9));
    click_switch("Full screen");
    expect_switches(true, false);
    click_switch("Calm visuals");

    game.reset();
    game = std::make_unique<Game>();
    expect_switches(true, true);
}

TEST_F(DisplayEvents, CalmVisualsHitsShakeNothingAndTheShipNeverFlashesWhite) {
    game->set_calm_visuals(true);
    begin_level(0);
    Obstacle pillar(OBSTACLE_PILLAR, 0, 0, 1.0, FREQ_COLORS[0]);
    pillar.z = 10;
    game->obstacles.push_back(pillar);
    game->_update_playing();
    ASSERT_EQ(ship().shield, ship().max_shield - 1);  // it was a hit
    EXPECT_EQ(game->camera_shake, 0);
    ASSERT_GT(ship().hit_flash, 0);
    ASSERT_GT(ship().invulnerable, 0);

    // Every frame of the flash and the invulnerability: the body keeps its colour at full
    // opacity, and a steady yellow outline marks the invulnerability.
    const int centre_x = WINDOW_WIDTH / 2;
    const int centre_y = WINDOW_HEIGHT / 2;
    for (int frame = 0; ship().invulnerable > 0; ++frame) {
        Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
        ship().draw(canvas, 0, true);
        EXPECT_EQ(canvas.rgb_at(centre_x, centre_y), ship().color) << frame;
        ship().update(1.0);
    }
    // Outside calm visuals the strobe is still there.
    ship().hit_flash = 8;  // a white frame of the strobe
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    ship().draw(canvas, 0, false);
    EXPECT_EQ(canvas.rgb_at(centre_x, centre_y), WHITE);
}

// Two frames of the frame loop 200 ms apart behind the pause screen and behind the game-over
// screen, right after a hit (the shake at its height, the ship flashing): identical.
TEST_F(DisplayEvents, TheTunnelStandsStillBehindThePauseAndGameOverScreens) {
    for (bool calm : {true, false}) {
        for (bool paused : {true, false}) {
            game->set_calm_visuals(calm);
            begin_level(3);
            game->camera_shake = 8;
            ship().hit();
            game->beat_pulse = 1;
            game->tunnel.beat_brightness = 1;
            if (paused) {
                game->pause_game();
            } else {
                game->game_over = true;
            }
            game->run_frame();
            const std::vector<std::uint32_t> first = pixels_of(game->screen);
            SDL_Delay(200);
            game->run_frame();
            EXPECT_TRUE(pixels_of(game->screen) == first)
                << (calm ? "calm" : "default") << (paused ? ", paused" : ", game over");
            game->return_to_menu();
        }
    }
}

TEST_F(DisplayEvents, HealthNoticeShowsUntilAKeyAClickOrAButtonAndIsKept) {
    const std::vector<SDL_Event> dismissals = {key_event(SDLK_SPACE), press_event(640, 360),
                                               pad_button_event(SDL_CONTROLLER_BUTTON_A)};
    for (const SDL_Event& dismissal : dismissals) {
        ASSERT_FALSE(stored().health_notice_dismissed);
        game->show_health_notice();
        game->draw();
        const std::vector<std::uint32_t> notice = pixels_of(game->screen);
        // Motion, text and a key's release leave it up, and nothing reaches the menu.
        game->handle_event(motion_event(640, 360));
        game->handle_event(key_up_event(SDLK_a));
        EXPECT_TRUE(game->health_notice);
        game->handle_event(dismissal);
        EXPECT_FALSE(game->health_notice);
        EXPECT_EQ(game->menu->state, MenuState::MainMenu);
        EXPECT_FALSE(game->menu->transitioning);
        EXPECT_TRUE(stored().health_notice_dismissed);
        game->draw();
        EXPECT_FALSE(pixels_of(game->screen) == notice);
        // Forgotten again for the next way of dismissing it.
        Settings settings = game->profile->settings();
        settings.health_notice_dismissed = false;
        game->_change_settings(settings);
    }
}

}  // namespace
