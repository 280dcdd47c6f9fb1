// The song loading task: resolves, downloads and analyses a submitted song (or reads, decodes and
// analyses a file) on a thread of its own, publishing its progress under state_lock; and the
// player's cancel. What a running load shows is in loading_overlay.cpp.
//
// Nothing the player can see of the new song changes before the task's last step: a level that
// plays meanwhile keeps its song and patterns, and a failed or cancelled load leaves the earlier
// song whole.
//
// Tasks never wait for each other: each stages a song of its own, and only the newest load (the
// one the player can still cancel) publishes anything. A cancelled task stuck in a step that
// does not answer (a child killed late, a hung mount) holds nothing a new load needs, and when
// it does finish, it drops what it made.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "audio/audio_engine.h"
#include "audio/song_identity.h"
#include "platform/text/text.h"
#include "platform/text/unicode.h"
#include "shell/game.h"
#include "shell/loading_progress.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto READY_HOLD = std::chrono::milliseconds(500);

// The statuses that differ between a page and a file: the two steps before the analysis, and
// what failed when the second one fails.
struct StepWords {
    std::string first_step;
    std::string second_step;
    std::string second_step_failed;
};
const StepWords PAGE_WORDS{"Extracting audio info...", "Downloading audio for analysis...",
                           "Failed to download audio"};
const StepWords FILE_WORDS{"Reading the file...", "Decoding audio...", "Failed to load the file"};

const StepWords& words_for(const SongSource& source) {
    return source.kind == SongSource::Kind::File ? FILE_WORDS : PAGE_WORDS;
}
const std::string CANCELLED = "Loading cancelled";
const std::string PREVIEW_NOTE = "Only a 30-second preview is available for this track";

class EngineSongLoader final : public SongLoadBackend {
  public:
    explicit EngineSongLoader(std::shared_ptr<AudioEngine> engine) : engine_(std::move(engine)) {}

    ResolveResult extract_url_info(const std::string& url, LoadControl& control) override {
        return engine_->extract_url_info(url, &control);
    }
    void prepare_page_load() override { engine_->prepare_page_run(); }
    AcquireResult download_audio_preview(const std::string& url,
                                         std::optional<std::int64_t> stated_bytes,
                                         LoadControl& control) override {
        return engine_->download_audio_preview(url, &control, stated_bytes);
    }
    ResolveResult read_file_info(const std::string& path, LoadControl& control) override {
        return engine_->read_file_info(path, &control);
    }
    AcquireResult decode_file(const std::string& path, LoadControl& control) override {
        return engine_->decode_file(path, &control);
    }
    std::vector<ObstaclePattern> generate_obstacle_patterns(LoadedSong& song,
                                                            int band_index) override {
        return engine_->generate_obstacle_patterns(song, band_index);
    }
    void publish_song(std::shared_ptr<LoadedSong> song) override {
        engine_->publish_song(std::move(song));
    }
    void hold_ready(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }

  private:
    std::shared_ptr<AudioEngine> engine_;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The status a failure ends the load with: "Error: {error}" for every cause but the ones only a
// download or a conversion meets, which say which step failed.
std::string failure_status(const ErrorRecord& failure, bool second_step, const StepWords& words) {
    switch (failure.cause) {
        case FailureCause::FfmpegMissing:
            return words.second_step_failed + ". Check ffmpeg installation: " + failure.error;
        case FailureCause::Undecodable:
            return "Failed to decode audio: " + failure.error;
        case FailureCause::Extractor:
            return second_step ? words.second_step_failed + ": " + failure.error
                               : "Error: " + failure.error;
        default:
            return "Error: " + failure.error;
    }
}

}  // namespace

std::shared_ptr<SongLoadBackend> make_engine_song_loader(std::shared_ptr<AudioEngine> engine) {
    return std::make_shared<EngineSongLoader>(std::move(engine));
}

void Game::load_song(const SongSource& source) {
    if (loading) {
        return;
    }
    loading = true;
    prepare_after_load_ = source.kind == SongSource::Kind::Page;
    loading_message = words_for(source).first_step;
    loading_progress = PROGRESS_ACCEPTED;
    menu->load_error.clear();
    menu->load_notice.clear();
    load_control = std::make_shared<LoadControl>();
    ++loading_tasks_running_;
    try {
        std::thread(&Game::_run_loading_task, this, song_loader, load_control, source).detach();
    } catch (const std::exception& error) {
        // No thread: end the load as the task would have; the frame loop already holds the lock.
        --loading_tasks_running_;
        load_control.reset();
        loading_message = std::string("Error loading audio: ") + error.what();
        loading = false;
        menu->load_error = loading_message;
    }
}

void Game::cancel_loading() {
    if (!loading || !load_control) {
        return;
    }
    load_control->cancelled = true;
    load_control.reset();
    loading = false;
    loading_message = CANCELLED;
    menu->load_error.clear();
    menu->load_notice = CANCELLED;
    std::cout << CANCELLED << std::endl;
}

bool Game::_is_newest_load(const LoadControl& control) const {
    return load_control.get() == &control;
}

void Game::wait_for_loading_task() {
    std::unique_lock guard(state_lock);
    loading_task_ended_.wait(guard, [this] { return loading_tasks_running_ == 0; });
}

// The task's thread. It owns its backend (and through it the engine); the Game it publishes to
// outlives it, because the game ends the process without destroying Game and a destroyed Game
// first waits for the task.
void Game::_run_loading_task(std::shared_ptr<SongLoadBackend> backend,
                             std::shared_ptr<LoadControl> control, const SongSource& source) {
    try {
        if (!control->cancelled) {
            _load_song(*backend, *control, source);
        }
    } catch (const std::exception& error) {
        _end_load_with_failure(*control,
                               "Error loading audio: " + unicode::for_display(error.what()));
    } catch (...) {
        _end_load_with_failure(*control, "Error loading audio: unknown error");
    }
    // What the load still holds (a page it resolved but did not download, and that page's files)
    // goes before the task counts as ended.
    control->resolved_page.reset();
    std::lock_guard guard(state_lock);
    --loading_tasks_running_;
    // Notified under the lock, so a waiter that then destroys the Game finds the task gone.
    loading_task_ended_.notify_all();
}

void Game::_load_song(SongLoadBackend& backend, LoadControl& control, const SongSource& source) {
    const bool from_file = source.kind == SongSource::Kind::File;
    const StepWords& words = words_for(source);
    const Clock::time_point started = Clock::now();
    ResolveResult resolved = from_file ? backend.read_file_info(source.where, control)
                                       : backend.extract_url_info(source.where, control);
    const double resolve_seconds = seconds_since(started);
    if (const auto* failure = std::get_if<ErrorRecord>(&resolved)) {
        _end_load_with_failure(control, failure_status(*failure, false, words), failure->hint);
        return;
    }
    SongDescriptor descriptor = std::get<SongDescriptor>(std::move(resolved));
    if (!_publish_progress(control, PROGRESS_RESOLVED, words.second_step)) {
        return;
    }

    control.on_progress = [this, &control](const LoadProgress& progress) {
        _publish_download_progress(control, progress);
    };
    const AcquireResult acquired =
        from_file ? backend.decode_file(source.where, control)
                  : backend.download_audio_preview(source.where, descriptor.stated_bytes, control);
    control.on_progress = nullptr;
    if (!acquired.ok()) {
        _end_load_with_failure(control, failure_status(*acquired.failure, true, words),
                               acquired.failure->hint);
        return;
    }
    const Clock::time_point analysis_started = Clock::now();
    std::vector<std::vector<ObstaclePattern>> patterns;
    bool going_on = _publish_progress(control, PROGRESS_DECODED, "Analyzing frequencies...");
    for (int band = 0; going_on && band < BAND_COUNT; ++band) {
        patterns.push_back(backend.generate_obstacle_patterns(*acquired.song, band));
        going_on = _publish_progress(control, PROGRESS_DECODED + PROGRESS_PER_BAND * (band + 1),
                                     "Analyzing frequencies...");
    }
    if (!going_on) {
        return;
    }
    const double analysis_seconds = seconds_since(analysis_started);

    // A file's stated length is its own, not a page's word about a song it holds back.
    const bool preview = !from_file && is_preview(acquired.song_seconds, descriptor.duration);
    {
        std::lock_guard guard(state_lock);
        if (!_is_newest_load(control)) {
            return;
        }
        backend.publish_song(acquired.song);
        obstacle_patterns = std::move(patterns);
        menu->audio_info = descriptor;
        song_id = song_id_text(acquired.content_hash);
        song_to_remember = RecentSong{descriptor.title, descriptor.uploader, source,
                                      acquired.song_seconds, song_id};
        menu->load_notice = preview ? PREVIEW_NOTE : "";
        loading_message = preview ? "Ready! " + PREVIEW_NOTE : "Ready!";
        loading_progress = 1.0;
        // Loaded: there is nothing left to cancel.
        load_control.reset();
    }
    if (from_file) {
        std::printf("Loaded \"%s\" in %.1f s: read %.1f, decode %.1f, analysis %.1f\n",
                    descriptor.title.c_str(), seconds_since(started), resolve_seconds,
                    acquired.decode_seconds, analysis_seconds);
    } else {
        std::printf(
            "Loaded \"%s\" in %.1f s: resolve %.1f, download %.1f, decode %.1f, analysis %.1f\n",
            descriptor.title.c_str(), seconds_since(started), resolve_seconds,
            acquired.download_seconds, acquired.decode_seconds, analysis_seconds);
    }
    std::fflush(stdout);

    backend.hold_ready(READY_HOLD);
    std::lock_guard guard(state_lock);
    loading = false;
    // Only a player still on the address screen is taken on to pilot select; the test and the
    // fade are one step, so the player's own navigation cannot slip in between.
    if (menu->state == MenuState::UrlInput) {
        menu->start_transition(MenuState::CharacterSelect);
    }
}

bool Game::_publish_progress(const LoadControl& control, double progress,
                             const std::string& message) {
    if (control.cancelled) {
        return false;
    }
    {
        // Download progress not shown by now is older than this step.
        std::lock_guard guard(progress_lock_);
        unshown_progress_.reset();
    }
    std::lock_guard guard(state_lock);
    if (!_is_newest_load(control)) {
        return false;
    }
    loading_progress = progress;
    loading_message = message;
    return true;
}

// Each of yt-dlp's progress lines replaces the one before; the latest is shown at once when the
// frame loop is not drawing, else by the next frame. Waiting for frames here would slow the
// reading of yt-dlp's output to the frame rate, and a frame loop that is always behind could
// starve it.
void Game::_publish_download_progress(const LoadControl& control, const LoadProgress& progress) {
    if (progress.stage == LoadStage::Decoding) {
        _publish_progress(control, PROGRESS_DECODED, "Decoding audio...");
        return;
    }
    // A cancelled load's progress must not take the newest load's place.
    if (control.cancelled) {
        return;
    }
    {
        std::lock_guard guard(progress_lock_);
        unshown_progress_ = progress;
        unshown_progress_of_ = &control;
    }
    std::unique_lock guard(state_lock, std::try_to_lock);
    if (guard.owns_lock()) {
        _show_download_progress();
    }
}

// Every failure ends the load in one step; the address screen shows the text, and the hint
// under it.
void Game::_end_load_with_failure(const LoadControl& control, const std::string& status,
                                  const std::string& hint) {
    std::lock_guard guard(state_lock);
    // A cancelled load ends silently. A failure after publication (nothing newer can start
    // before the task ends) still ends the load.
    if (control.cancelled) {
        return;
    }
    loading_message = hint.empty() ? status : status + " \u2014 " + hint;
    loading = false;
    load_control.reset();
    menu->load_error = status;
    menu->load_notice = hint;
}
