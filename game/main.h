// Game: the application object. Opens the window and the mixer, owns every subsystem, runs the
// frame loop and the three play states, starts and ends levels, loads songs in the background
// and draws the play overlays.
//
// Threads: everything runs on the frame loop (main thread) except the song loading task, which
// touches the fields marked "guarded" only while holding state_lock.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio_engine.h"
#include "entities.h"
#include "menu.h"
#include "platform/canvas.h"
#include "renderer.h"

enum class PlayState { Menu, Playing, Paused };

// "menu", "playing" or "paused".
std::string_view play_state_name(PlayState state);

// Caps the frame rate and measures each frame's elapsed whole milliseconds.
class FrameClock {
public:
    FrameClock();
    // Waits so that at most `fps` frames begin per second (deadlines from a base, so the cap
    // does not drift); returns the whole milliseconds since the previous tick, wait included.
    std::uint32_t tick(int fps);
    // The measured frame rate, averaged over recent frames.
    double get_fps() const;

private:
    std::uint64_t last_tick_ms_;
    std::uint64_t next_frame_ms_;
    std::uint32_t recent_ms_[16] = {};
    int recent_count_ = 0;
    int recent_next_ = 0;
};

class Game {
public:
    // Initialises SDL, opens the mixer (required: throws std::runtime_error when it cannot be
    // opened) and the window, and builds every subsystem.
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The frame loop; ends with cleanup(), which ends the process.
    void run();
    // One frame: tick, events, update, draw (the frame loop's body).
    void run_frame();
    void handle_event(const SDL_Event& event);
    void update();
    void draw();
    void _on_menu_state_enter(MenuState state);
    void load_song_from_url(const std::string& url);
    void start_level(int band_index);
    void resume_game();
    void retry_level();
    void return_to_menu(MenuState menu_state = MenuState::LevelSelect);
    // Stops audio, deletes the cache, shuts SDL down and ends the process with status 0.
    [[noreturn]] void cleanup();

    // Play (one frame of level play, and the play scene).
    void _update_playing();
    void _draw_play_scene();
    // Overlays.
    void _draw_loading_overlay();
    void _draw_shield_bar();
    void _draw_progress_bar();
    void _draw_game_over();
    void _draw_debug();

    SDL_Window* window = nullptr;
    Canvas screen{WINDOW_WIDTH, WINDOW_HEIGHT};
    FrameClock clock;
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
    std::vector<std::vector<ObstaclePattern>> obstacle_patterns;  // guarded
    int pattern_index = 0;
    bool loading = false;            // guarded
    std::string loading_message;     // guarded
    double loading_progress = 0;     // guarded
    double dt = 1.0;
    bool show_debug = false;
    std::mutex state_lock;
};
