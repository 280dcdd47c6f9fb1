// Game: start-up (with the sweep of what games that died left behind), one frame, event routing,
// the play-state machine, level start and the hand-overs between menu and play. The loop and
// the exit are in lifetime.cpp.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "audio/audio_engine.h"
#include "audio/difficulty.h"
#include "platform/files/private_directory.h"
#include "platform/files/xdg_folders.h"
#include "platform/input/key_press.h"
#include "platform/log/library_log.h"
#include "platform/text/text.h"
#include "shell/game.h"

namespace {

constexpr int MIXER_FREQUENCY = 44100;
constexpr int MIXER_CHANNELS = 2;
constexpr int MIXER_CHUNK_FRAMES = 1024;
// A level lasts a quarter of the song; this song length stands in when none is known.
constexpr double LEVELS_PER_SONG = 4;
constexpr double DEFAULT_SONG_SECONDS = 180;
// The folder under the XDG config and state folders that holds what the game keeps.
constexpr const char* PROFILE_FOLDER = "vantorix";

std::runtime_error sdl_failure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

bool is_close_request(const SDL_Event& event) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

// Private directories of games that ended without cleaning up (a crash, SIGKILL, a power cut).
void sweep_stale_directories() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    if (const int removed = private_directory::sweep_stale(temporary.string()); removed > 0) {
        std::cout << "Removed " << removed << " directories left by games that did not end cleanly"
                  << std::endl;
    }
}

}  // namespace

std::string_view play_state_name(PlayState state) {
    switch (state) {
        case PlayState::Menu:
            return "menu";
        case PlayState::Playing:
            return "playing";
        case PlayState::Paused:
            return "paused";
    }
    return "unknown";
}

Game::Game() {
    // Read first: the window opens full screen when the player left it so.
    profile = std::make_unique<Profile>(xdg_folders::config_folder(PROFILE_FOLDER),
                                        xdg_folders::state_folder(PROFILE_FOLDER));
    tunnel.calm = profile->settings().calm_visuals;
    // The canvas is drawn in software, so the window shows it through a plain software
    // framebuffer. An accelerated one would have SDL recreate the window for OpenGL when its
    // surface is first taken, and a close request sent to the first window would be lost.
    // Set before SDL starts: its audio thread reads hints, and SDL's hints take no lock.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The frame loop handles the signals that end the game itself (run()).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's audio probes the sound system's libraries too.
    library_log::route_library_messages();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_AUDIO |
                 SDL_INIT_GAMECONTROLLER) != 0) {
        throw sdl_failure("Cannot initialise SDL");
    }
    TextRenderer::shared();
    try {
        ScaledWindow::Options options;
        options.title = std::string(TITLE);
        options.picture_width = WINDOW_WIDTH;
        options.picture_height = WINDOW_HEIGHT;
        options.full_screen = profile->settings().full_screen;
        view = std::make_unique<ScaledWindow>(options);
    } catch (const std::runtime_error&) {
        SDL_Quit();
        throw;
    }
    // The engine's fallback playback plays through this device, so the game needs it. Opened
    // after the window: the window sets SDL hints, which SDL's audio thread reads unguarded.
    if (Mix_OpenAudio(MIXER_FREQUENCY, AUDIO_S16SYS, MIXER_CHANNELS, MIXER_CHUNK_FRAMES) != 0) {
        const std::runtime_error failure = sdl_failure("Cannot open the audio mixer");
        view.reset();
        SDL_Quit();
        throw failure;
    }
    window = view->window();
    sweep_stale_directories();
    clock = FrameClock();
    menu = std::make_unique<MenuSystem>(screen);
    menu->on_state_enter = [this](MenuState entered) { _on_menu_state_enter(entered); };
    menu->on_url_submit = [this](const std::string& url) { load_song_from_url(url); };
    audio = std::make_shared<AudioEngine>();
    song_loader = make_engine_song_loader(audio);
    menu->settings = profile->settings();
    audio->set_music_volume(profile->settings().music_volume_percent / 100.0);
    menu->on_settings_changed = [this](const Settings& settings) { _change_settings(settings); };
    menu->on_recent_chosen = [this](int index) { load_recent_song(index); };
    _show_recent_songs();
}

Game::~Game() {
    wait_for_loading_task();
    song_loader.reset();
    menu.reset();
    player.reset();
    // The engine's fallback playback uses the mixer: it goes first.
    audio.reset();
    // SDL closes its controllers as it shuts down: ours go before it.
    controllers.close_all();
    Mix_CloseAudio();
    view.reset();
    SDL_Quit();
}

namespace {

std::uint64_t microseconds_since(std::uint64_t performance_count) {
    return (SDL_GetPerformanceCounter() - performance_count) * 1'000'000 /
           SDL_GetPerformanceFrequency();
}

}  // namespace

void Game::run_frame() {
    const std::uint32_t elapsed_ms = clock.tick(FPS);
    dt = elapsed_ms / MS_PER_FRAME_UNIT;
    const std::uint64_t work_start = SDL_GetPerformanceCounter();
    const std::uint64_t helper_start_us = drawing_helper_busy_us();
    {
        std::lock_guard guard(state_lock);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle_event(event);
            // A drop's text is the receiver's to free.
            if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
                SDL_free(event.drop.file);
            }
        }
        update();
        draw();
    }
    const std::uint64_t work_us = microseconds_since(work_start);
    // The present waits on the display as much as it works, and the helper takes no part in it.
    screen.share_drawing(drawing_threads.after_frame(work_us - std::min(work_us, present_us_),
                                                     drawing_helper_busy_us() - helper_start_us));
    audio->release_retired_buffers();
}

void Game::handle_event(const SDL_Event& event) {
    _handle_pad_device(event);
    if (health_notice && !is_close_request(event)) {
        _handle_health_notice(event);
        return;
    }
    if (const std::optional<gamepad::Button> pad = gamepad::pressed_button(event)) {
        if (_handle_pad_press(*pad)) {
            return;
        }
    }
    if (_handle_display_event(event)) {
        return;
    }
    if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
        load_dropped_file(event.drop.file);
        return;
    }
    if (is_close_request(event)) {
        running = false;
    } else if (is_key_press(event, KeyRepeats::Ignored)) {
        // SDL's key repeats while a key is held do not toggle or pause again.
        const SDL_Keycode key = event.key.keysym.sym;
        const bool playing = state == PlayState::Playing;
        if (playing && game_over && key == SDLK_RETURN) {
            retry_level();
            return;
        }
        if (playing && game_over && key == SDLK_ESCAPE) {
            return_to_menu(MenuState::LevelSelect);
            return;
        }
        if (key == SDLK_ESCAPE && state == PlayState::Menu && loading) {
            cancel_loading();
            return;
        }
        if (key == SDLK_ESCAPE && playing && !game_over) {
            pause_game();
            return;
        }
        if (key == SDLK_ESCAPE && state == PlayState::Paused) {
            resume_game();
            return;
        }
        if (key == SDLK_F3) {
            show_debug = !show_debug;
        }
    }

    if (state == PlayState::Menu) {
        menu->handle_event(event);
    } else if (state == PlayState::Paused) {
        menu->handle_event(event);
        // The pause screen's "RESUME" button sets the menu's state directly.
        if (menu->state == MenuState::Playing) {
            resume_game();
        }
    }
}

void Game::update() {
    if (loading) {
        _show_download_progress();
    }
    _remember_loaded_song();
    _prepare_page_load_after_a_load();
    switch (state) {
        case PlayState::Menu:
        case PlayState::Paused:
            menu->update(dt);
            break;
        case PlayState::Playing:
            _update_playing();
            break;
    }
}

void Game::draw() {
    if (health_notice) {
        _draw_health_notice();
    } else if (state == PlayState::Menu) {
        menu->draw();
        if (loading) {
            _draw_loading_overlay();
        }
    } else {
        screen.fill(SPACE_BLACK);
        if (player) {
            _draw_play_scene();
        }
        if (state == PlayState::Paused) {
            menu->draw();
        }
        if (show_debug) {
            _draw_debug();
        }
    }
    _present();
}

// The canvas is the frame; the window shows it scaled to its size.
void Game::_present() {
    const std::uint32_t* pixels = screen.pixels();
    const std::uint64_t start = SDL_GetPerformanceCounter();
    view->present(pixels);
    present_us_ = microseconds_since(start);
}

// A page's load that failed or was cancelled leaves the player on the address screen: the next
// address finds a page load prepared, as the first one did. Only once the load's task has ended,
// so no second yt-dlp starts beside its work.
void Game::_prepare_page_load_after_a_load() {
    if (!prepare_after_load_ || loading || loading_tasks_running_ > 0) {
        return;
    }
    prepare_after_load_ = false;
    if (state == PlayState::Menu && menu->state == MenuState::UrlInput && !menu->transitioning) {
        song_loader->prepare_page_load();
    }
}

void Game::_on_menu_state_enter(MenuState entered) {
    if (entered == MenuState::UrlInput) {
        // Not while a load runs: it would start a second yt-dlp beside that load's work.
        if (!loading) {
            song_loader->prepare_page_load();
        }
    } else if (entered == MenuState::Playing && state == PlayState::Menu) {
        player = std::make_shared<PlayerShip>(CHARACTERS[menu->selected_character]);
        menu->set_player(player);
        // Play takes over the screen at once: the menu's fade-in does not run.
        menu->reset_transition();
        start_level(menu->current_level);
    } else if (entered == MenuState::MainMenu && state == PlayState::Paused) {
        // The pause screen's "QUIT TO MENU" fade reached black; the main menu brightens in.
        audio->stop_audio();
        game_over = false;
        state = PlayState::Menu;
    }
}

void Game::start_level(int band_index) {
    state = PlayState::Playing;
    menu->state = MenuState::Playing;
    current_band = band_index;
    level_time = 0.0;
    game_over = false;
    level_complete = false;
    obstacles.clear();
    particles.clear();
    pattern_index = 0;
    const Settings& settings = profile->settings();
    level_patterns =
        static_cast<std::size_t>(band_index) < obstacle_patterns.size()
            ? patterns_for_difficulty(obstacle_patterns[band_index], settings.difficulty)
            : std::vector<ObstaclePattern>{};
    level_song_id = song_id;
    level_no_fail = settings.no_fail;
    camera_shake = 0.0;
    beat_pulse = 0.0;

    const double song_seconds = audio->duration.load();
    level_duration = (song_seconds > 0 ? song_seconds : DEFAULT_SONG_SECONDS) / LEVELS_PER_SONG;
    tunnel.set_active_band(band_index);

    // The band's copy is fixed by the song, so a retry plays the same samples from the first
    // one; it is shared, not copied. Without a decoded song nothing plays.
    SharedSamples filtered = audio->get_filtered_audio(band_index);
    bool playing = false;
    if (!filtered->empty()) {
        audio->set_audio_buffer(std::move(filtered));
        audio->samples_played = 0;
        playing = audio->play_audio();
    }
    level_on_frame_clock = !playing;
}

void Game::pause_game() {
    state = PlayState::Paused;
    menu->state = MenuState::Paused;
    audio->pause_audio();
}

void Game::resume_game() {
    state = PlayState::Playing;
    menu->state = MenuState::Playing;
    audio->resume_audio();
}

void Game::retry_level() {
    player = std::make_shared<PlayerShip>(CHARACTERS[menu->selected_character]);
    menu->set_player(player);
    start_level(current_band);
}

void Game::return_to_menu(MenuState menu_state) {
    audio->stop_audio();
    game_over = false;
    level_complete = false;
    state = PlayState::Menu;
    menu->state = menu_state;
    menu->reset_transition();
}
