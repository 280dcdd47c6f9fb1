// The game shell headless: construction, event routing by play state, level start, the
// hand-overs between menu and play, and the frame loop's dt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "support/headless_game.h"
#include "support/menu_test_events.h"

namespace {

// Drives a whole game without a real display, by sending it SDL events and calling its update,
// draw and run_frame directly. The game and its menu each hold a state, and many tests check both,
// since a hand-over has to change them together. The go_ helpers put the game into a known state
// from wherever the previous table row left it, so one game can serve a whole table. Fades advance
// only through update, which is why tests of a transition count frames.
class GameShell : public HeadlessGame {
  protected:
    void SetUp() override {
        // Has to run first: the next statement already reaches through game to its menu.
        HeadlessGame::SetUp();
        // Menu animations stand still, so two draws of the same state give the same pixels.
        game->menu->ticks_ms = [] { return std::uint64_t{0}; };
    }

    // Play entered the way "START LEVEL" enters it: a fade into "playing" from level select.
    void enter_play_through_menu() {
        game->menu->state = MenuState::LevelSelect;
        game->menu->start_transition(MenuState::Playing);
        // The limit of 64 frames turns a fade that never ends into a failed check instead of a
        // hang.
        for (int frame = 0; frame < 64 && game->state != PlayState::Playing; ++frame) {
            game->update();
        }
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_EQ(game->state, PlayState::Playing);
    }

  public:
    // Each of these reaches its state from any state (public: the tables name them).
    void go_playing() { game->retry_level(); }
    // Escape toggles between play and pause, so the level is restarted first; sent to a game
    // already paused, the key would resume it.
    void go_paused() {
        go_playing();
        game->handle_event(key_event(SDLK_ESCAPE));
    }
    // Game over is a flag beside the play state, which stays Playing.
    void go_game_over() {
        go_playing();
        game->game_over = true;
    }
    void go_menu() { game->return_to_menu(MenuState::LevelSelect); }
};

// A std::function can hold a pointer to a member function and call it on the fixture passed as its
// argument, so a row can name &GameShell::go_menu directly.
struct NamedSetup {
    const char* name;
    std::function<void(GameShell&)> reach;
};

TEST_F(GameShell, StartsOnTheMainMenuInAResizableWindowCaptionedVantorix) {
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_EQ(game->menu->state, MenuState::MainMenu);
    EXPECT_FALSE(game->menu->transitioning);
    EXPECT_TRUE(game->running);
    EXPECT_FALSE(game->show_debug);
    EXPECT_FALSE(game->loading);
    EXPECT_EQ(game->player, nullptr);
    // The value before any level has started; starting one replaces it with a length taken from
    // the song.
    EXPECT_DOUBLE_EQ(game->level_duration, 60.0);

    // The dummy display is 1024 x 768: the first window is scaled down to fit it.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(game->window, &width, &height);
    // The width is the tighter limit: 1024 / 1280 is 0.8, and 720 * 0.8 gives a height of 576. The
    // drawing surface keeps its 1280 x 720 whatever the window's size.
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(game->screen.width(), 1280);
    EXPECT_EQ(game->screen.height(), 720);
    EXPECT_STREQ(SDL_GetWindowTitle(game->window), "Vantorix");
    EXPECT_NE(SDL_GetWindowFlags(game->window) & SDL_WINDOW_RESIZABLE, 0u);
}

TEST_F(GameShell, PlayStateNames) {
    EXPECT_EQ(play_state_name(PlayState::Menu), "menu");
    EXPECT_EQ(play_state_name(PlayState::Playing), "playing");
    EXPECT_EQ(play_state_name(PlayState::Paused), "paused");
}

TEST_F(GameShell, TheStartLevelFadeBuildsTheSelectedCraftAndStartsTheChosenBandAtOnce) {
    game->menu->selected_character = 3;
    game->menu->current_level = 2;
    enter_play_through_menu();

    EXPECT_EQ(game->menu->state, MenuState::Playing);
    EXPECT_FALSE(game->menu->transitioning) << "play shows at once, with no fade-in";
    EXPECT_EQ(game->menu->transition_alpha, 0);
    ASSERT_NE(game->player, nullptr);
    EXPECT_EQ(game->player->max_shield, CHARACTERS[3].shield);
    // Both must point to the same ship, or the menu would go on using an old one after a new level
    // start.
    EXPECT_EQ(game->menu->player, game->player);
    EXPECT_EQ(game->current_band, 2);
    EXPECT_FALSE(game->game_over);
    EXPECT_FALSE(game->level_complete);
}

TEST_F(GameShell, KeyPressesByPlayState) {
    struct Row {
        const char* name;
        std::function<void(GameShell&)> reach;
        SDL_Keycode key;
        PlayState state;
        MenuState menu_state;
    };
    // Return after game over expects the same two states as the keys that do nothing, so this
    // table cannot tell a retry from an ignored key. The tests that compare the ship before and
    // after cover that difference.
    const std::vector<Row> rows = {
        {"Escape pauses play", &GameShell::go_playing, SDLK_ESCAPE, PlayState::Paused,
         MenuState::Paused},
        {"Escape resumes from pause", &GameShell::go_paused, SDLK_ESCAPE, PlayState::Playing,
         MenuState::Playing},
        {"Return in play does nothing", &GameShell::go_playing, SDLK_RETURN, PlayState::Playing,
         MenuState::Playing},
        {"Escape after game over leaves for level select", &GameShell::go_game_over, SDLK_ESCAPE,
         PlayState::Menu, MenuState::LevelSelect},
        {"Return after game over retries", &GameShell::go_game_over, SDLK_RETURN,
         PlayState::Playing, MenuState::Playing},
        {"Space after game over does nothing", &GameShell::go_game_over, SDLK_SPACE,
         PlayState::Playing, MenuState::Playing},
        {"P after game over does nothing", &GameShell::go_game_over, SDLK_p, PlayState::Playing,
         MenuState::Playing},
        {"keypad Enter after game over does nothing", &GameShell::go_game_over, SDLK_KP_ENTER,
         PlayState::Playing, MenuState::Playing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.reach(*this);
        game->handle_event(key_event(row.key));
        EXPECT_EQ(game->state, row.state);
        EXPECT_EQ(game->menu->state, row.menu_state);
    }
}

TEST_F(GameShell, OnlyReturnEscapeAndF3ActAfterGameOver) {
    go_game_over();
    // A retry would build another ship while the state stayed Playing, so the pointer is what
    // shows that no key restarted the level.
    const std::shared_ptr<PlayerShip> ship = game->player;
    for (SDL_Keycode key : {SDLK_SPACE, SDLK_LEFT, SDLK_a, SDLK_KP_ENTER, SDLK_F1}) {
        game->handle_event(key_event(key));
    }
    EXPECT_EQ(game->state, PlayState::Playing);
    EXPECT_TRUE(game->game_over);
    EXPECT_EQ(game->player, ship);
    EXPECT_FALSE(game->show_debug);

    game->handle_event(key_event(SDLK_F3));
    EXPECT_TRUE(game->show_debug);
    EXPECT_TRUE(game->game_over) << "F3 toggles the overlay and leaves the game over alone";
}

TEST_F(GameShell, RetryHandsTheNewShipToTheMenuAndRestartsTheSameBand) {
    game->menu->selected_character = 1;
    game->menu->current_level = 3;
    enter_play_through_menu();
    // Holding the old ship keeps its memory in use, so the new one cannot land at the same address
    // and compare equal.
    const std::shared_ptr<PlayerShip> first_ship = game->player;
    // From here the run is left in a spoiled condition, with no shield, an obstacle, a shaking
    // camera and the flag set, so each check below fails if the retry skips its reset.
    game->player->shield = 0;
    game->obstacles.emplace_back(OBSTACLE_PILLAR, 0, 0, 1.0, FREQ_COLORS[3]);
    game->camera_shake = 7.2;
    game->game_over = true;

    game->handle_event(key_event(SDLK_RETURN));

    ASSERT_NE(game->player, first_ship);
    EXPECT_EQ(game->menu->player, game->player);
    EXPECT_EQ(game->player->shield, CHARACTERS[1].shield);
    EXPECT_EQ(game->current_band, 3);
    EXPECT_FALSE(game->game_over);
    EXPECT_TRUE(game->obstacles.empty());
    EXPECT_DOUBLE_EQ(game->camera_shake, 0.0);
}

TEST_F(GameShell, F3TogglesInEveryStateButTheOverlayShowsOnlyInPlayAndPause) {
    // Where the debug overlay's lines go.
    const IRect overlay{1000, 60, 280, 240};
    // Draws a full frame, then copies the overlay's area. The area ends at x = 1280, the screen's
    // right edge, so it cannot grow wider or move right without reading outside the surface.
    const auto overlay_pixels = [&] {
        game->draw();
        std::vector<std::uint32_t> pixels;
        for (int y = overlay.y; y < overlay.y + overlay.h; ++y) {
            for (int x = overlay.x; x < overlay.x + overlay.w; ++x) {
                pixels.push_back(game->screen.pixel(x, y));
            }
        }
        return pixels;
    };
    struct Row {
        const char* name;
        std::function<void(GameShell&)> reach;
        bool overlay_shown;
    };
    const std::vector<Row> rows = {
        {"menu", &GameShell::go_menu, false},
        {"playing", &GameShell::go_playing, true},
        {"paused", &GameShell::go_paused, true},
        {"game over", &GameShell::go_game_over, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.reach(*this);
        ASSERT_FALSE(game->show_debug);
        const std::vector<std::uint32_t> without = overlay_pixels();

        game->handle_event(key_event(SDLK_F3));
        EXPECT_TRUE(game->show_debug);
        const std::vector<std::uint32_t> with = overlay_pixels();
        // No update runs between the two draws and the menu's time is fixed, so the overlay is the
        // only thing expected to change these pixels.
        EXPECT_EQ(with != without, row.overlay_shown);

        // Switches the overlay off again, as the next row begins by asserting that it is off.
        game->handle_event(key_event(SDLK_F3));
        EXPECT_FALSE(game->show_debug);
    }
}

TEST_F(GameShell, HeldKeysRepeatingDoNotPauseAgain) {
    go_playing();
    SDL_Event escape = key_event(SDLK_ESCAPE);
    game->handle_event(escape);
    ASSERT_EQ(game->state, PlayState::Paused);
    // SDL sets repeat on the key events a held key generates. Taken as a fresh press, this one
    // would resume play.
    escape.key.repeat = 1;
    game->handle_event(escape);
    EXPECT_EQ(game->state, PlayState::Paused);
}

TEST_F(GameShell, EscapeInTheMenuStateReachesTheMenu) {
    game->return_to_menu(MenuState::Credits);
    game->handle_event(key_event(SDLK_ESCAPE));
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_TRUE(game->menu->transitioning) << "the credits screen fades to the main menu";
    // The fade has only begun, so the destination is read from transition_target; the menu's state
    // changes later.
    EXPECT_EQ(game->menu->transition_target, MenuState::MainMenu);
}

TEST_F(GameShell, EventsInPlayDoNotReachTheMenu) {
    go_playing();
    const Button& resume = game->menu->resume_btn;
    // A point inside the button, which would light it up if the menu saw the motion. The next test
    // shows that the menu does receive such events during pause.
    game->handle_event(motion_event(resume.rect.x + 10, resume.rect.y + 10));
    EXPECT_FALSE(game->menu->resume_btn.hovered);
}

TEST_F(GameShell, ThePauseScreensResumeButtonResumesPlay) {
    go_paused();
    const IRect button = game->menu->resume_btn.rect;
    game->handle_event(motion_event(button.x + button.w / 2, button.y + button.h / 2));
    game->handle_event(press_event(button.x + button.w / 2, button.y + button.h / 2));
    EXPECT_EQ(game->state, PlayState::Playing);
    EXPECT_EQ(game->menu->state, MenuState::Playing);
}

TEST_F(GameShell, QuitToMenuReturnsToTheMenuStateWhenItsFadeReachesBlack) {
    go_game_over();
    // With the flag cleared Escape pauses the game; with it set, the key would leave for level
    // select instead.
    game->game_over = false;
    game->handle_event(key_event(SDLK_ESCAPE));
    ASSERT_EQ(game->state, PlayState::Paused);
    game->menu->start_transition(MenuState::MainMenu);
    // Long enough for the screen to reach black and the state to switch, yet short enough that the
    // brightening half is still running for the checks below.
    for (int frame = 0; frame < 32; ++frame) {
        game->update();
    }
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_EQ(game->menu->state, MenuState::MainMenu);
    EXPECT_FALSE(game->game_over);
    EXPECT_TRUE(game->menu->transitioning) << "the main menu then brightens in";
    EXPECT_EQ(game->menu->transition_direction, 1);
}

TEST_F(GameShell, AQuitFadeInterruptedByEscapeStandsStillInPlayAndEndsAtTheNextPause) {
    go_paused();
    game->menu->start_transition(MenuState::MainMenu);
    for (int frame = 0; frame < 10; ++frame) {
        game->update();
    }
    game->handle_event(key_event(SDLK_ESCAPE));
    ASSERT_EQ(game->state, PlayState::Playing);
    const int alpha = game->menu->transition_alpha;
    // An update in play leaves the menu's fade alone, so its alpha must not move.
    game->update();
    EXPECT_EQ(game->menu->transition_alpha, alpha);

    game->handle_event(key_event(SDLK_ESCAPE));
    ASSERT_EQ(game->state, PlayState::Paused);
    // With the 10 frames before the interruption this makes 32, the same count as the unbroken
    // fade in the test above: the fade continues from where it stopped and does not start over.
    for (int frame = 0; frame < 22; ++frame) {
        game->update();
    }
    EXPECT_EQ(game->state, PlayState::Menu);
    EXPECT_EQ(game->menu->state, MenuState::MainMenu);
}

TEST_F(GameShell, AWindowCloseRequestInAnyStateStopsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event window_close{};
    window_close.type = SDL_WINDOWEVENT;
    window_close.window.event = SDL_WINDOWEVENT_CLOSE;
    const std::vector<NamedSetup> setups = {{"menu", &GameShell::go_menu},
                                            {"playing", &GameShell::go_playing},
                                            {"paused", &GameShell::go_paused},
                                            {"game over", &GameShell::go_game_over}};
    for (const NamedSetup& setup : setups) {
        // SDL can report a close as a quit event or as an event of the window, and either one
        // alone must stop the loop.
        for (const SDL_Event& event : {quit, window_close}) {
            SCOPED_TRACE(setup.name);
            setup.reach(*this);
            // The previous event cleared this, and without setting it again the check below would
            // pass even if the event were ignored.
            game->running = true;
            game->handle_event(event);
            EXPECT_FALSE(game->running);
        }
    }
}

TEST_F(GameShell, ALevelLastsAQuarterOfTheSongOr45SecondsWithoutOne) {
    struct Row {
        double song_seconds;
        double level_seconds;
    };
    // The 61 second song gives 61 / 4 = 15.25, which shows that 45 is a substitute for a missing
    // length and not a minimum. NaN has its own row because every ordered comparison with it is
    // false, so a plain test for zero or less would let it through.
    const Row rows[] = {
        {200, 50}, {0, 45}, {-3, 45}, {std::numeric_limits<double>::quiet_NaN(), 45}, {61, 15.25}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.song_seconds);
        // Set before the level starts, since the start is where the length is worked out.
        game->audio->duration = row.song_seconds;
        go_playing();
        EXPECT_DOUBLE_EQ(game->level_duration, row.level_seconds);
    }
}

TEST_F(GameShell, ALevelWithoutASongPlaysNothing) {
    go_playing();
    EXPECT_FALSE(game->audio->is_playing);
    EXPECT_TRUE(game->audio->audio_buffer()->empty());
    EXPECT_DOUBLE_EQ(game->level_time, 0.0);
}

TEST_F(GameShell, CompletingALevelSwitchesTheMenuDirectly) {
    struct Row {
        const char* name;
        std::set<int> completed_before;
        int band;
        MenuState menu_state;
    };
    // Results follows when the set holds all four bands after the current one is added: {0, 1, 2}
    // plus 3 is full, while {0} plus 0 still holds one. A full set leads to Results again
    // whichever band is replayed.
    const std::vector<Row> rows = {
        {"first band", {}, 0, MenuState::LevelSelect},
        {"a band again", {0}, 0, MenuState::LevelSelect},
        {"the fourth band", {0, 1, 2}, 3, MenuState::Results},
        {"any band once all are cleared", {0, 1, 2, 3}, 1, MenuState::Results},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        game->menu->completed_levels = row.completed_before;
        // Chosen before go_playing, because a retry restarts whatever band is current.
        game->current_band = row.band;
        go_playing();
        // Has to come after go_playing, which works out level_duration afresh and would overwrite
        // the zero.
        game->level_duration = 0;  // the position (0 without a song) has reached it
        game->update();
        EXPECT_EQ(game->state, PlayState::Menu);
        EXPECT_EQ(game->menu->state, row.menu_state);
        EXPECT_FALSE(game->menu->transitioning) << "no fade";
        EXPECT_TRUE(game->menu->completed_levels.count(row.band));
    }
}

// A clock whose time moves only when the test or a wait moves it.
struct FakeTime {
    std::uint64_t now_ms = 0;
    // Both functions capture this, so the object must stay where it is for as long as a clock made
    // from it is being used.
    ClockSource source() {
        return {[this] { return now_ms; }, [this](std::uint32_t ms) { now_ms += ms; }};
    }
};

TEST_F(GameShell, DtIsTheFramesWholeMillisecondsOver16_67) {
    FakeTime time;
    // The new clock measures from fake time 0, so the first frame lasts exactly the 50 ms added
    // below.
    game->clock = FrameClock(time.source());

    time.now_ms += 50;  // a slow frame: no wait
    game->run_frame();
    EXPECT_DOUBLE_EQ(game->dt, 50 / 16.67);

    // The wait is in whole milliseconds, so dt comes to 16 / 16.67, about 0.96, and not exactly 1;
    // the slow frame before it gave about 3.
    game->run_frame();  // an instant frame waits for the cap
    EXPECT_DOUBLE_EQ(game->dt, 16 / 16.67);
}

}  // namespace
