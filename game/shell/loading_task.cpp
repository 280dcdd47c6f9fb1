// The song loading task: resolves, downloads and analyses a submitted song on a thread of its
// own, publishing its progress under state_lock; and the overlay that shows that progress.
#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "platform/text.h"
#include "shell/game.h"

namespace {

constexpr auto READY_HOLD = std::chrono::milliseconds(500);
constexpr double PROGRESS_ACCEPTED = 0.1;
constexpr double PROGRESS_RESOLVED = 0.3;
constexpr double PROGRESS_DECODED = 0.6;
constexpr double PROGRESS_PER_BAND = 0.1;

const std::string DOWNLOAD_FAILED = "Failed to download audio. Check ffmpeg installation.";

class EngineSongLoader final : public SongLoadBackend {
  public:
    explicit EngineSongLoader(std::shared_ptr<AudioEngine> engine) : engine_(std::move(engine)) {}

    ResolveResult extract_url_info(const std::string& url) override {
        return engine_->extract_url_info(url);
    }
    bool download_audio_preview(const std::string& url) override {
        return engine_->download_audio_preview(url);
    }
    std::vector<ObstaclePattern> generate_obstacle_patterns(int band_index) override {
        return engine_->generate_obstacle_patterns(band_index);
    }
    void publish_staged_song() override { engine_->publish_staged_song(); }
    void discard_staged_song() override { engine_->discard_staged_song(); }
    void hold_ready(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }

  private:
    std::shared_ptr<AudioEngine> engine_;
};

}  // namespace

std::shared_ptr<SongLoadBackend> make_engine_song_loader(std::shared_ptr<AudioEngine> engine) {
    return std::make_shared<EngineSongLoader>(std::move(engine));
}

void Game::load_song_from_url(const std::string& url) {
    if (loading) {
        return;
    }
    loading = true;
    loading_message = "Extracting audio info...";
    loading_progress = PROGRESS_ACCEPTED;
    menu->load_error.clear();
    ++loading_tasks_running_;
    try {
        std::thread(&Game::_run_loading_task, this, song_loader, url).detach();
    } catch (const std::exception& error) {
        // No thread: end the load as the task would have; the frame loop already holds the lock.
        --loading_tasks_running_;
        loading_message = std::string("Error loading audio: ") + error.what();
        loading = false;
        menu->load_error = loading_message;
    }
}

void Game::wait_for_loading_task() {
    std::unique_lock guard(state_lock);
    loading_task_ended_.wait(guard, [this] { return loading_tasks_running_ == 0; });
}

// The task's thread. It owns its backend (and through it the engine); the Game it publishes to
// outlives it, because the game ends the process without destroying Game and a destroyed Game
// first waits for the task.
void Game::_run_loading_task(std::shared_ptr<SongLoadBackend> backend, const std::string& url) {
    try {
        _load_song(*backend, url);
    } catch (const std::exception& error) {
        backend->discard_staged_song();
        _end_load_with_failure(std::string("Error loading audio: ") + error.what());
    } catch (...) {
        backend->discard_staged_song();
        _end_load_with_failure("Error loading audio: unknown error");
    }
    std::lock_guard guard(state_lock);
    --loading_tasks_running_;
    // Notified under the lock, so a waiter that then destroys the Game finds the task gone.
    loading_task_ended_.notify_all();
}

// Nothing the player can see of the new song changes before the last step: a level that plays
// meanwhile keeps its song and patterns, and a failed load leaves the earlier song whole.
void Game::_load_song(SongLoadBackend& backend, const std::string& url) {
    ResolveResult resolved = backend.extract_url_info(url);
    if (const auto* failure = std::get_if<ErrorRecord>(&resolved)) {
        _end_load_with_failure("Error: " + failure->error);
        return;
    }
    SongDescriptor descriptor = std::get<SongDescriptor>(std::move(resolved));
    {
        std::lock_guard guard(state_lock);
        loading_progress = PROGRESS_RESOLVED;
        loading_message = "Downloading audio for analysis...";
    }

    if (!backend.download_audio_preview(url)) {
        backend.discard_staged_song();
        _end_load_with_failure(DOWNLOAD_FAILED);
        return;
    }
    {
        std::lock_guard guard(state_lock);
        loading_progress = PROGRESS_DECODED;
        loading_message = "Analyzing frequencies...";
    }

    std::vector<std::vector<ObstaclePattern>> patterns;
    for (int band = 0; band < BAND_COUNT; ++band) {
        patterns.push_back(backend.generate_obstacle_patterns(band));
        std::lock_guard guard(state_lock);
        loading_progress = PROGRESS_DECODED + PROGRESS_PER_BAND * (band + 1);
    }
    {
        std::lock_guard guard(state_lock);
        backend.publish_staged_song();
        obstacle_patterns = std::move(patterns);
        menu->audio_info = std::move(descriptor);
        loading_message = "Ready!";
        loading_progress = 1.0;
    }

    backend.hold_ready(READY_HOLD);
    std::lock_guard guard(state_lock);
    loading = false;
    // Only a player still on the address screen is taken on to pilot select; the test and the
    // fade are one step, so the player's own navigation cannot slip in between.
    if (menu->state == MenuState::UrlInput) {
        menu->start_transition(MenuState::CharacterSelect);
    }
}

// Every failure ends the load in one step; the address screen shows the text.
void Game::_end_load_with_failure(const std::string& message) {
    std::lock_guard guard(state_lock);
    loading_message = message;
    loading = false;
    menu->load_error = message;
}

void Game::_draw_loading_overlay() {
    TextRenderer& text = TextRenderer::shared();
    const int center_x = screen.width() / 2;
    screen.fill_rect({0, 0, screen.width(), screen.height()}, Rgba(BLACK, 200));

    const auto dots = static_cast<std::size_t>((menu->ticks_ms() / 500) % 4);
    text.draw_centered_x(screen, "Loading" + std::string(dots, '.'), 36, NEON_CYAN, center_x, 300);
    if (!loading_message.empty()) {
        text.draw_centered_x(screen, loading_message, 20, DIM_WHITE, center_x, 350);
    }

    constexpr IRect track{490, 380, 300, 6};
    screen.fill_rect(track, Rgba(40, 40, 40));
    const int fill_width = static_cast<int>(track.w * loading_progress);
    screen.fill_rect({track.x, track.y, fill_width, track.h}, Rgba(NEON_CYAN));
}
