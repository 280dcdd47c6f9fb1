// A player's whole journey through the real game in a real window: the game binary on the test
// display, real yt-dlp and ffmpeg fetching a generated song from the loopback HTTP server,
// playback into the JACK dummy server, xdotool for the mouse and keyboard, and screenshots read
// for what a person would see at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_session.h"
#include "support/fault_fixtures.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// Loading runs yt-dlp (twice), ffmpeg and the analysis of four bands: generous on a busy machine.
constexpr seconds LOAD_TIMEOUT{150};
constexpr seconds SCREEN_TIMEOUT{20};
// A level lasts a quarter of the 24 s song; the timeout also covers a retry after a game over.
constexpr seconds LEVEL_TIMEOUT{60};
constexpr int GAME_OVER_RETRIES = 3;
// Play between two pauses while the ship is steered: it crosses the tunnel in well under this.
constexpr auto STEERING_MOMENT = std::chrono::milliseconds(800);
// Between screenshots of a level in play. import holds the X server while it reads the window,
// which stalls the game's next frame; the debug overlay averages the last 16 frames, so after
// half a second (30 frames) the rate a screenshot shows no longer counts the previous stall.
constexpr auto PLAY_POLL_PAUSE = std::chrono::milliseconds(500);
// The frame rate the game must keep while the densest band plays.
constexpr double MINIMUM_FPS = 58.0;
constexpr int FPS_BAND = 3;

// The craft the journey flies: Vex Falcon, small and quick, whose shield markers stand clear
// above its nose, so the screenshots can follow it.
constexpr int CHOSEN_CRAFT = 2;

// Window positions of the widgets the player clicks.
constexpr int PLAY_X = 640, PLAY_Y = 355;
constexpr int ADDRESS_FIELD_X = 640, ADDRESS_FIELD_Y = 360;
constexpr int CRAFT_LEFT_X = 470, CRAFT_RIGHT_X = 810, CRAFT_ARROW_Y = 490;
constexpr int SELECT_X = 640, SELECT_Y = 645;
constexpr int START_LEVEL_X = 640, START_LEVEL_Y = 505;
constexpr int MAIN_MENU_X = 750, MAIN_MENU_Y = 665;
// A place in the window over no widget, where the pointer rests between clicks.
constexpr int REST_X = 1200, REST_Y = 700;

int band_button_x(int band) {
    return 470 + 120 * band;
}
constexpr int BAND_BUTTON_Y = 410;

// The ship's place, seen under the pause screen, judged by its shield markers against the
// tunnel's middle (640, 360).
ScreenCheck paused_ship_where(const std::string& name, bool (*placed)(PointF markers)) {
    const ScreenCheck paused = pause_screen();
    return {"ship " + name, [name, placed, paused](const Screenshot& shot) -> std::string {
                if (std::string problem = paused.problem(shot); !problem.empty()) {
                    return problem;
                }
                const auto markers = ship_markers(shot, /*under_pause_screen=*/true);
                if (!markers) {
                    return "no shield markers of the ship seen";
                }
                if (!placed(*markers)) {
                    return "ship markers at (" + std::to_string(static_cast<int>(markers->x)) +
                           "," + std::to_string(static_cast<int>(markers->y)) + "), not " + name;
                }
                return "";
            }};
}

ScreenCheck paused_ship_at_left() {
    return paused_ship_where("at the left", [](PointF m) { return m.x < 640 - 150; });
}

// Top right: out of the way of everything but the rare obstacle at the far right.
ScreenCheck paused_ship_at_top_right() {
    return paused_ship_where("at the top right",
                             [](PointF m) { return m.x > 640 + 150 && m.y < 300; });
}

void type_address(GameSession& game, const std::string& address) {
    game.window().click(ADDRESS_FIELD_X, ADDRESS_FIELD_Y);
    game.window().type(address);
    game.window().press("Return");
}

// The keys that steer the ship to the top right corner in a level: W/A/S/D and arrows by turns.
std::vector<std::string> corner_keys(int band) {
    return band % 2 == 0 ? std::vector<std::string>{"d", "w"}
                         : std::vector<std::string>{"Right", "Up"};
}

struct LevelOutcome {
    std::vector<double> fps_readings;
    int retries = 0;
};

class PlayerJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        auto servers = test_servers();
        if (!servers) {
            GTEST_SKIP() << "needs the test servers of scripts/test.sh (VANTORIX_TEST_DISPLAY, "
                            "VANTORIX_TEST_JACK, VANTORIX_TEST_HTTP_ROOT, VANTORIX_TEST_HTTP_URL)";
        }
        servers_ = *servers;
        song_.emplace(servers_);
    }

    // Start-up to the main menu, then "PLAY" to the song address screen.
    void open_song_address_screen(GameSession& game) {
        game.window().move_pointer(REST_X, REST_Y);
        game.wait_for(main_menu(), seconds(60));
        game.window().click(PLAY_X, PLAY_Y);
        game.wait_for(song_address_screen(), SCREEN_TIMEOUT);
    }

    // In the first level: Escape pauses, F3 shows the debug overlay, and the ship steers left
    // with an arrow key and to the top right with W and D. Each steering step resumes play for
    // a moment and pauses again, so the screenshots are taken while the level clock stands:
    // on a busy machine they take longer than the level lasts.
    void try_the_controls(GameSession& game, int band) {
        expect_playback_into_jack();
        game.window().press("Escape");
        game.wait_for(pause_screen(), SCREEN_TIMEOUT);
        game.window().press("F3");
        game.wait_for(debug_overlay(band, "paused"), SCREEN_TIMEOUT);
        steer_for_a_moment(game, {"Left"}, paused_ship_at_left());
        steer_for_a_moment(game, corner_keys(band), paused_ship_at_top_right());
        game.window().press("Escape");
    }

    void steer_for_a_moment(GameSession& game, const std::vector<std::string>& keys,
                            const ScreenCheck& ship_placed) {
        game.release_all();
        game.hold(keys);
        game.window().press("Escape");
        std::this_thread::sleep_for(STEERING_MOMENT);
        game.window().press("Escape");
        game.wait_for(ship_placed, SCREEN_TIMEOUT);
    }

    // While a level plays, the game's audio client has ports on the JACK server.
    void expect_playback_into_jack() {
        const ProgramResult ports = run_program({"jack_lsp"});
        ASSERT_TRUE(ports.succeeded()) << "jack_lsp could not list the JACK server's ports";
        std::string game_ports;
        std::istringstream lines(ports.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("system:", 0) != 0) {
                game_ports += " " + line;
            }
        }
        EXPECT_FALSE(game_ports.empty()) << "no audio client on the JACK server during play; "
                                            "ports: "
                                         << ports.output;
    }

    // Plays the level of `band` from the level select to its end; returns what it measured.
    LevelOutcome play_level(GameSession& game, int band, const std::set<int>& cleared_before) {
        const int shield = CHARACTERS[CHOSEN_CRAFT].shield;
        game.window().click(band_button_x(band), BAND_BUTTON_Y);
        game.window().click(START_LEVEL_X, START_LEVEL_Y);
        game.window().move_pointer(REST_X, REST_Y);
        game.wait_for(play_scene(shield), SCREEN_TIMEOUT);
        if (cleared_before.empty()) {
            try_the_controls(game, band);
        } else {
            game.hold(corner_keys(band));
        }

        std::set<int> cleared = cleared_before;
        cleared.insert(band);
        const ScreenCheck level_end =
            cleared.size() == BAND_COUNT ? results_screen() : level_select(cleared);
        LevelOutcome outcome;
        auto fps_from = std::chrono::steady_clock::now() + seconds(1);
        const auto deadline = std::chrono::steady_clock::now() + LEVEL_TIMEOUT;
        while (true) {
            const auto remaining =
                std::chrono::duration_cast<seconds>(deadline - std::chrono::steady_clock::now());
            const auto [seen, shot] =
                game.wait_for_any({level_end, game_over_overlay(), play_scene(shield)},
                                  std::max(seconds(1), remaining));
            if (seen == 0) {
                break;
            }
            if (seen == 1) {
                // Obstacles came through: retry the band, as a player would.
                if (++outcome.retries > GAME_OVER_RETRIES) {
                    game.fail("game over on every try of band " + std::to_string(band), "");
                }
                game.release_all();
                game.window().press("Return");
                game.wait_for(play_scene(shield), SCREEN_TIMEOUT);
                game.hold(corner_keys(band));
                fps_from = std::chrono::steady_clock::now() + seconds(1);
                continue;
            }
            // Still playing: the frame clock has settled a second after the level's start.
            if (std::chrono::steady_clock::now() >= fps_from) {
                if (const auto fps = debug_fps(shot)) {
                    outcome.fps_readings.push_back(*fps);
                }
            }
            std::this_thread::sleep_for(PLAY_POLL_PAUSE);
        }
        game.release_all();
        return outcome;
    }

    TestServers servers_;
    std::optional<ServedSong> song_;
};

TEST_F(PlayerJourney, PlaysEveryBandFromTheMainMenuToTheResultsAndClosesCleanly) {
    GameSession game(servers_, "whole_journey");
    open_song_address_screen(game);

    type_address(game, song_->url());
    game.wait_for(loading_overlay(), SCREEN_TIMEOUT);
    game.wait_for(pilot_select(0), LOAD_TIMEOUT);
    // The song is decoded into memory: of its files only the private directory and its owner
    // file are left in the game's TMPDIR.
    const std::vector<std::string> cached = game.temporary_files();
    EXPECT_FALSE(cached.empty()) << "no private directory in the game's TMPDIR";
    for (const std::string& entry : cached) {
        EXPECT_TRUE(entry.starts_with("vantorix-") &&
                    (entry.find('/') == std::string::npos || entry.ends_with("/owner")))
            << entry;
    }

    // Browse the roster: "<" wraps from the first craft to the last, ">" walks on to ours.
    game.window().click(CRAFT_LEFT_X, CRAFT_ARROW_Y);
    game.wait_for(pilot_select(4), SCREEN_TIMEOUT);
    for (int craft = 0; craft <= CHOSEN_CRAFT; ++craft) {
        game.window().click(CRAFT_RIGHT_X, CRAFT_ARROW_Y);
        game.wait_for(pilot_select(craft), SCREEN_TIMEOUT);
    }
    game.window().click(SELECT_X, SELECT_Y);
    game.wait_for(level_select({}), SCREEN_TIMEOUT);

    std::set<int> cleared;
    for (int band = 0; band < BAND_COUNT; ++band) {
        const LevelOutcome outcome = play_level(game, band, cleared);
        cleared.insert(band);
        std::cout << "band " << band << " (" << FREQ_BANDS_NAMES[band] << "): " << outcome.retries
                  << " retries; FPS readings:";
        for (const double fps : outcome.fps_readings) {
            std::cout << ' ' << fps;
        }
        std::cout << std::endl;
        if (band == FPS_BAND) {
            ASSERT_FALSE(outcome.fps_readings.empty())
                << "the debug overlay's FPS line could not be read during band " << band;
            EXPECT_GE(*std::min_element(outcome.fps_readings.begin(), outcome.fps_readings.end()),
                      MINIMUM_FPS);
        }
    }

    const Screenshot results_shot = game.screenshot("results");
    std::string problem;
    const std::optional<Results> results = read_results(results_shot, problem);
    ASSERT_TRUE(results) << problem;
    std::cout << "results:";
    for (const int score : results->scores) {
        std::cout << ' ' << score;
    }
    std::cout << "; total " << results->total << std::endl;

    // "PLAY" keeps the hover it had when it was clicked until the pointer moves over the menu.
    game.window().click(MAIN_MENU_X, MAIN_MENU_Y);
    game.wait_for(main_menu(/*play_hovered=*/true), SCREEN_TIMEOUT);
    game.window().move_pointer(REST_X + 1, REST_Y);
    game.window().move_pointer(REST_X, REST_Y);
    game.wait_for(main_menu(), SCREEN_TIMEOUT);

    EXPECT_EQ(game.close_and_wait(seconds(20)), 0);
    EXPECT_TRUE(game.temporary_files().empty())
        << "the game left files in its TMPDIR: " << game.temporary_files().front();
    EXPECT_EQ(game.console().find("Download failed"), std::string::npos) << game.console();
}

// The width of the loading bar's fill, in pixels of 300.
int bar_fill_width(const Screenshot& shot) {
    int width = 0;
    while (width < 300 && shot.is(490 + width, 382, NEON_CYAN)) {
        ++width;
    }
    return width;
}

// A song served slowly: while it downloads the bar moves on from 90 pixels (0.3) toward 180
// (0.6), seen in two screenshots; the overlay offers Escape, which ends the load with "Loading
// cancelled" in dim white where a failure would stand in red.
TEST_F(PlayerJourney, TheBarFollowsADownloadAndEscapeCancelsIt) {
    const std::string slow_song = song_->write_file("slow.wav", "");
    ASSERT_TRUE(fault_test::make_wav(slow_song, "20"));
    fault_test::FaultServer slow("slow", slow_song, 150'000);
    ASSERT_TRUE(slow.ok());
    GameSession game(servers_, "download_progress");
    open_song_address_screen(game);
    type_address(game, slow.url());

    std::vector<int> widths;
    const auto give_up = std::chrono::steady_clock::now() + LOAD_TIMEOUT;
    while (widths.size() < 2 && std::chrono::steady_clock::now() < give_up) {
        const Screenshot shot = game.wait_for(loading_overlay(), SCREEN_TIMEOUT);
        const int width = bar_fill_width(shot);
        if (width > 90 && width < 180 && (widths.empty() || width > widths.back())) {
            widths.push_back(width);
            game.screenshot("download at " + std::to_string(width) + " px");
            EXPECT_TRUE(
                fit_text(shot, "Esc to cancel", 16, DIM_WHITE, {WINDOW_WIDTH / 2, 396, true})
                    .good());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::cout << "bar fill widths during the download:";
    for (const int width : widths) {
        std::cout << ' ' << width;
    }
    std::cout << std::endl;
    ASSERT_EQ(widths.size(), 2u) << "the bar did not move through the download";

    game.window().press("Escape");
    const Screenshot cancelled = game.wait_for(song_address_screen(), SCREEN_TIMEOUT);
    EXPECT_TRUE(
        fit_text(cancelled, "Loading cancelled", 20, DIM_WHITE, {WINDOW_WIDTH / 2, 300, true})
            .good());
    EXPECT_EQ(game.close_and_wait(seconds(20)), 0);
    EXPECT_TRUE(game.temporary_files().empty());
}

TEST_F(PlayerJourney, ShowsWhyABadAddressFailedAndThenLoadsAGoodOne) {
    GameSession game(servers_, "bad_addresses");
    open_song_address_screen(game);

    type_address(game, song_->missing_url());
    game.wait_for(song_address_screen(true), LOAD_TIMEOUT);

    // Were this address taken as the extractor's option, it would load the listed song. It is
    // refused before any program starts, often within a frame, so no overlay need show: the
    // failure text changes to the refusal's.
    const std::string listed = song_->write_file("addresses.txt", song_->url() + "\n");
    const std::string option_like = "--batch-file=" + listed;
    game.window().click(ADDRESS_FIELD_X, ADDRESS_FIELD_Y);
    game.window().press("BackSpace", song_->missing_url().size());
    type_address(game, option_like);
    const std::string refusal =
        "Error: Only web addresses (http, https) or your own files can be loaded";
    const ScreenCheck failure_screen = song_address_screen(true);
    game.wait_for(
        {"the address screen with the refusal",
         [&failure_screen, &refusal](const Screenshot& shot) {
             std::string problem = failure_screen.problem(shot);
             if (problem.empty() &&
                 !fit_text(shot, refusal, 20, NEON_RED, {WINDOW_WIDTH / 2, 300, true}).good()) {
                 problem = "another failure text";
             }
             return problem;
         }},
        LOAD_TIMEOUT);

    game.window().press("BackSpace", option_like.size());
    type_address(game, song_->url());
    game.wait_for(pilot_select(0), LOAD_TIMEOUT);

    EXPECT_EQ(game.close_and_wait(seconds(20)), 0);
    EXPECT_TRUE(game.temporary_files().empty());
}

}  // namespace
}  // namespace e2e
