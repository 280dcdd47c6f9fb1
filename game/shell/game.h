// Game: the application object. Opens the window and the mixer, owns every subsystem, runs the
// frame loop and the three play states, starts and ends levels, loads songs in the background
// and draws the play overlays.
//
// Threads: everything runs on the frame loop (main thread) except the song loading task, which
// touches the fields marked "guarded" only while holding state_lock.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entities/entities.h"
#include "menu/menu.h"
#include "platform/canvas/canvas.h"
#include "platform/display/scaled_window.h"
#include "platform/input/gamepad.h"
#include "profile/profile.h"
#include "renderer/renderer.h"
#include "shell/drawing_threads.h"
#include "shell/frame_clock.h"
#include "shell/song_loader.h"

class AudioEngine;

enum class PlayState { Menu, Playing, Paused };

// "menu", "playing" or "paused".
std::string_view play_state_name(PlayState state);

// Makes SIGINT, SIGTERM and SIGHUP end Game::run's frame loop through cleanup(), as closing the
// window does. The game's main() calls it before anything else, so a signal during start-up is
// not lost; tests that build a Game keep the default handlers.
void end_frame_loop_on_signals();

// A frame's dt is in frame units: 1.0 is a frame at 60 fps.
inline constexpr double MS_PER_FRAME_UNIT = 16.67;

class Game {
  public:
    // Initialises SDL, opens the mixer (required: throws std::runtime_error when it cannot be
    // opened), reads the player's profile, opens the window (full screen when the settings say
    // so) and builds every subsystem. Main thread.
    Game();
    // Only tests and tools destroy a Game (the game ends through cleanup()): waits for a running
    // loading task, then closes the engine, the mixer, the window and SDL.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The frame loop; ends with cleanup(), which ends the process: with status 0 when the window
    // is closed or a signal of end_frame_loop_on_signals() arrives, 1 when a failure escapes a
    // frame. Main thread.
    [[noreturn]] void run();
    // One frame: tick (outside state_lock), then events, update and draw under state_lock.
    void run_frame();
    // One window, keyboard, mouse, controller or file-drop event; routes it to the menu where the
    // play state says.
    void handle_event(const SDL_Event& event);
    // One frame's simulation, dispatched on the play state.
    void update();
    // One frame's picture, dispatched on the play state, then presented in the window.
    void draw();
    // The menu's on_state_enter callback (from menu->update, frame loop).
    void _on_menu_state_enter(MenuState state);
    // The menu's on_url_submit callback (frame loop, under state_lock): text written as a file
    // ("/…", "~/…", "file://…") loads that file, anything else is a page's address; a file
    // address that names no file here fails at once. Ignored while a load runs.
    void load_song_from_url(const std::string& url);
    // A file dropped on the window (frame loop, under state_lock): on the main menu or the
    // address screen, with no fade or load running, the address screen shows its path and loads
    // it; ignored elsewhere.
    void load_dropped_file(const std::string& path);
    // Starts the loading task for the source unless one runs (frame loop, under state_lock).
    void load_song(const SongSource& source);
    // The address screen's recent song at `index` loads again as if its address had been typed;
    // a file that is gone says so instead (frame loop, under state_lock).
    void load_recent_song(int index);
    // Escape while the loading overlay shows, or a controller's B (frame loop, under
    // state_lock): the load ends now for the player, "Loading cancelled", and everything loaded
    // before stays; the task stops its child processes, removes its files and publishes nothing.
    void cancel_loading();
    // Starts a level of band 0-3: a quarter of the song (45 s without one), its filtered copy
    // playing from the first sample.
    void start_level(int band_index);
    // Play stops under the pause screen, with the audio paused (Escape or Start in flight).
    void pause_game();
    void resume_game();
    // Calm visuals on or off, for the tunnel, the ship and the shake from now on; kept.
    void set_calm_visuals(bool on);
    // Full screen at the desktop's resolution, or back to the window (F11, Alt+Return); kept.
    void set_full_screen(bool on);
    bool calm_visuals() const { return profile->settings().calm_visuals; }
    // Shows the health notice over everything until any key, click or controller button.
    void show_health_notice();
    // A new ship of the selected craft, the same band again.
    void retry_level();
    // Leaves play for the menu, whose state is set directly (no fade).
    void return_to_menu(MenuState menu_state = MenuState::LevelSelect);
    // Stops audio and every child process, deletes the private directory, shuts SDL down and
    // ends the process with `status` without destroying anything a running loading task may
    // still use.
    [[noreturn]] void cleanup(int status = EXIT_SUCCESS);
    // Blocks until no loading task runs (tests and the destructor; never the frame loop).
    void wait_for_loading_task();

    // Play (one frame of level play, and the play scene).
    void _update_playing();
    // The steering held on the keyboard or on any controller (frame loop).
    SteeringKeys _held_steering() const;
    // A controller's button press where the shell owns it (flight, pause, game over, a load);
    // false leaves it to the menu.
    bool _handle_pad_press(gamepad::Button button);
    // A controller arriving or leaving; one leaving in flight pauses the level.
    void _handle_pad_device(const SDL_Event& event);
    void _draw_play_scene();
    // Overlays.
    void _draw_loading_overlay();
    void _draw_shield_bar();
    void _draw_progress_bar();
    void _draw_game_over();
    void _draw_debug();
    void _draw_health_notice();
    // The event when the health notice shows: a key, click or controller button dismisses it.
    // Always consumed.
    void _handle_health_notice(const SDL_Event& event);
    // A key or window event that changes the display (F11, Alt+Return, F9) or pauses play
    // (focus lost, minimised, hidden); true when consumed.
    bool _handle_display_event(const SDL_Event& event);
    // The debug overlay's lines, top first (frame loop).
    std::vector<std::string> _debug_lines() const;

    // What the game remembers (profile_play.cpp), frame loop.
    // Keeps new settings, shows them on the options screen and applies what changed at once:
    // the volume, full screen, calm visuals. Every change of a setting goes through here.
    void _change_settings(const Settings& settings);
    // The level clock: the playback position less the player's audio offset.
    double _level_clock(double position) const;
    // A finished run of the current band: a new best unless it ran with no-fail.
    void _record_run(int score);
    // The loaded song's bests on the level select, and the recent songs on the address screen.
    void _show_song_bests();
    void _show_recent_songs();
    // The song a load has just published goes first in the recent list.
    void _remember_loaded_song();
    void _prepare_page_load_after_a_load();

    // The window, which shows the canvas scaled to its size.
    std::unique_ptr<ScaledWindow> view;
    SDL_Window* window = nullptr;
    Canvas screen{WINDOW_WIDTH, WINDOW_HEIGHT};
    FrameClock clock;
    // Whether the screen's drawing takes the helper thread, from the frames' measured work.
    DrawingThreadsChoice drawing_threads;
    bool running = true;
    PlayState state = PlayState::Menu;  // guarded
    std::unique_ptr<MenuSystem> menu;   // its audio_info, state and fade fields are guarded
    int current_band = 0;
    TunnelRenderer tunnel{WINDOW_WIDTH, WINDOW_HEIGHT};
    std::shared_ptr<AudioEngine> audio;
    std::shared_ptr<PlayerShip> player;
    std::vector<Obstacle> obstacles;
    std::vector<Particle> particles;
    double beat_pulse = 0;
    double camera_shake = 0;
    double level_time = 0;
    double level_duration = LEVEL_DURATION_SECONDS;
    bool game_over = false;
    bool level_complete = false;
    // Nothing plays in this level (no song, or no output would start): its clock is the sum of
    // the frames' dt, so it still reaches its end.
    bool level_on_frame_clock = false;
    std::vector<std::vector<ObstaclePattern>> obstacle_patterns;  // guarded
    // The level's own copy of its band's list, taken at level start, so a load that ends during
    // the level does not change what it spawns.
    std::vector<ObstaclePattern> level_patterns;
    int pattern_index = 0;
    bool loading = false;         // guarded
    std::string loading_message;  // guarded
    double loading_progress = 0;  // guarded
    // The running load's control while the player can still cancel it; null otherwise.
    std::shared_ptr<LoadControl> load_control;  // guarded
    double dt = 1.0;                            // in frame units (MS_PER_FRAME_UNIT)
    bool show_debug = false;
    bool health_notice = false;
    // Settings, bests and recent songs, kept in the player's XDG folders.
    std::unique_ptr<Profile> profile;
    // The identity of the loaded song (song_identity.h), and a song just loaded that the frame
    // loop has yet to put in the recent list.
    std::string song_id;                         // guarded
    std::optional<RecentSong> song_to_remember;  // guarded
    // What the running level was started with: no best is kept of a no-fail run, nor of a level
    // without a song.
    std::string level_song_id;
    bool level_no_fail = false;
    std::mutex state_lock;
    // Where the loading task resolves, downloads and analyses songs; the engine unless replaced.
    std::shared_ptr<SongLoadBackend> song_loader;
    // Every controller plugged in; the ship steers with these as with the keyboard.
    gamepad::Controllers controllers;

  private:
    void _present();
    std::uint64_t present_us_ = 0;  // how long the last present took
    void _run_loading_task(std::shared_ptr<SongLoadBackend> backend,
                           std::shared_ptr<LoadControl> control, const SongSource& source);
    void _load_song(SongLoadBackend& backend, LoadControl& control, const SongSource& source);
    // Publishes a step's progress; false when the load was cancelled meanwhile.
    bool _publish_progress(const LoadControl& control, double progress, const std::string& message);
    // A download's progress: shown at once when the frame loop does not hold state_lock, else by
    // the next frame (_show_download_progress); the task never waits for a frame for it.
    void _publish_download_progress(const LoadControl& control, const LoadProgress& progress);
    // Shows the latest progress of the running load's download, if any came (under state_lock).
    void _show_download_progress();
    // Whether the task of `control` is the load the player is waiting for (under state_lock):
    // not cancelled, nor replaced by a newer load, nor ended. Only that task publishes.
    bool _is_newest_load(const LoadControl& control) const;
    // Ends the load with the failure's status, unless the player cancelled it.
    void _end_load_with_failure(const LoadControl& control, const std::string& status,
                                const std::string& hint = "");

    // The latest download progress not shown yet, with the load it belongs to.
    std::mutex progress_lock_;
    std::optional<LoadProgress> unshown_progress_;      // guarded by progress_lock_
    const LoadControl* unshown_progress_of_ = nullptr;  // guarded by progress_lock_
    int loading_tasks_running_ = 0;                     // guarded
    // A page's load began: if it ends without a song on the address screen, the player's next
    // address wants a page load prepared again.
    bool prepare_after_load_ = false;  // guarded
    std::condition_variable loading_task_ended_;
};
