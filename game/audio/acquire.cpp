// Song acquisition: resolving a page, downloading its audio (or taking a file of the player's),
// converting (a download while it downloads) and decoding it into a staged song, the FFmpeg
// probe and the clean-up at exit.
//
// Each load works in a directory of its own inside the engine's private directory, removed with
// everything in it when the load ends, however it ends: yt-dlp's partial files, the download and
// the converted WAV never outlive it. A file of the player's is only read.
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <utility>
#include <variant>

#include "audio/acquire.h"
#include "audio/audio_engine.h"
#include "audio/loaded_song.h"
#include "audio/streamed_conversion.h"
#include "platform/audio_decoder.h"
#include "platform/files/private_directory.h"
#include "platform/programs/audio_converter.h"
#include "platform/programs/media_extractor.h"
#include "platform/programs/subprocess.h"
#include "platform/text/unicode.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* CACHE_FILE_NAME = "vantorix_audio_cache.wav";

// Where a thread cannot be started, the question is asked by the first call that wants it.
const std::shared_future<bool>& media_extractor_check() {
    static const std::shared_future<bool> check =
        std::async(std::launch::async | std::launch::deferred, [] {
            return media_extractor::is_available();
        }).share();
    return check;
}

}  // namespace

void start_media_extractor_check() {
    media_extractor_check();
}

bool has_media_extractor() {
    return media_extractor_check().get();
}

bool media_extractor_known_to_run() {
    const std::shared_future<bool>& check = media_extractor_check();
    return check.wait_for(std::chrono::seconds(0)) == std::future_status::ready && check.get();
}

namespace {

// Guards every engine's private directory fields: the loading task makes the directory while
// cleanup may run on the frame loop.
std::mutex cache_lock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool cancelled(const LoadControl* control) {
    return control != nullptr && control->cancelled.load();
}

const std::atomic<bool>* cancel_flag(const LoadControl* control) {
    return control != nullptr ? &control->cancelled : nullptr;
}

void report(const LoadControl* control, const LoadProgress& progress) {
    if (control != nullptr && control->on_progress) {
        control->on_progress(progress);
    }
}

media_extractor::Failure failure_of_kind(media_extractor::FailureKind kind) {
    return {kind, ""};
}

// A page run's settings: its load directory, and the flag that stops it.
media_extractor::Settings page_run_settings(const std::string& directory,
                                            const std::atomic<bool>* stop) {
    media_extractor::Settings settings;
    settings.working_directory = directory;
    settings.stop = stop;
    return settings;
}

ErrorRecord cancelled_record() {
    return {"Loading cancelled", FailureCause::Cancelled, ""};
}

constexpr const char* DOWNLOAD_FAILED = "Download failed";

audio_converter::Settings conversion_settings(const LoadControl* control) {
    audio_converter::Settings conversion;
    // One second past the limit, so that the decoded length tells a song that is too long.
    conversion.max_seconds = MAX_SONG_SECONDS + 1;
    conversion.stop = cancel_flag(control);
    return conversion;
}

// A load's failure, said on the console unless the player cancelled it.
AcquireResult failed_load(const char* failure_label, ErrorRecord failure) {
    if (failure.cause != FailureCause::Cancelled) {
        std::cout << failure_label << ": " << failure.error << std::endl;
    }
    AcquireResult result;
    result.failure = std::move(failure);
    return result;
}

// The record of a failed yt-dlp run, asking the extractor for its release only when the
// failure could be its age.
ErrorRecord extractor_failure(const media_extractor::Failure& failure, const std::string& url) {
    std::optional<media_extractor::Release> release;
    if (wants_extractor_release(failure, url)) {
        release = media_extractor::release();
    }
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return extractor_error(failure, url, release, today);
}

// Whether yt-dlp left a file that reached the download cap: the size limit stopped it, whatever
// its error said.
bool reached_download_cap(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file(error) && static_cast<std::int64_t>(entry.file_size(error)) >=
                                                media_extractor::MAX_DOWNLOAD_BYTES) {
            return true;
        }
    }
    return false;
}

// A directory for one download, removed with its contents when the download ends.
class LoadDirectory {
  public:
    explicit LoadDirectory(std::string path) : path_(std::move(path)) {
        std::error_code error;
        made_ = std::filesystem::create_directory(path_, error);
    }
    // Under the lock: cleanup at exit removes the whole private directory at the same time, and
    // two removals of one tree make each other fail.
    ~LoadDirectory() {
        std::lock_guard guard(cache_lock);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    LoadDirectory(const LoadDirectory&) = delete;
    LoadDirectory& operator=(const LoadDirectory&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const {
        return (std::filesystem::path(path_) / name).string();
    }

  private:
    std::string path_;
    bool made_ = false;
};

}  // namespace

// Its run stops (and is reaped) before its directory goes.
struct AudioEngine::PendingPage {
    PendingPage(std::string page_url, const std::string& path)
        : url(std::move(page_url)), directory(path) {}

    std::string url;
    LoadDirectory directory;
    std::unique_ptr<media_extractor::PageDownload> run;
};

std::shared_ptr<AudioEngine::PendingPage> AudioEngine::take_pending_page(const std::string& url,
                                                                         LoadControl* control) {
    if (control == nullptr) {
        return nullptr;
    }
    auto page =
        std::static_pointer_cast<PendingPage>(std::exchange(control->resolved_page, nullptr));
    return page && page->url == url ? page : nullptr;
}

std::optional<ErrorRecord> AudioEngine::ensure_private_directory(std::string& path) {
    std::lock_guard guard(cache_lock);
    if (cache_dir_.empty()) {
        private_directory::Made made = private_directory::make();
        if (made.path.empty()) {
            return ErrorRecord{made.error, FailureCause::NoPrivateDirectory, ""};
        }
        cache_dir_ = std::move(made.path);
        cache_dir_lock_ = made.lock_fd;
    }
    path = cache_dir_;
    return std::nullopt;
}

std::optional<ErrorRecord> AudioEngine::next_load_directory(std::string& path) {
    std::string parent;
    if (std::optional<ErrorRecord> failure = ensure_private_directory(parent)) {
        return failure;
    }
    std::lock_guard guard(cache_lock);
    path = (std::filesystem::path(parent) / ("load-" + std::to_string(++loads_started_))).string();
    return std::nullopt;
}

ResolveResult AudioEngine::extract_url_info(const std::string& url, LoadControl* control) {
    if (std::optional<ErrorRecord> refused = address_error(url)) {
        return *refused;
    }
    if (!has_media_extractor()) {
        return extractor_error(failure_of_kind(media_extractor::FailureKind::not_installed), url,
                               {}, {});
    }
    // The page's one run starts here, or took the address if one was prepared: the metadata it
    // prints first is the resolve, and the download it goes on with is the next step's.
    std::shared_ptr<PendingPage> page = take_prepared_page(url, control);
    if (!page) {
        std::string directory_path;
        if (std::optional<ErrorRecord> failure = next_load_directory(directory_path)) {
            return *failure;
        }
        page = std::make_shared<PendingPage>(url, directory_path);
        if (!page->directory.made()) {
            return ErrorRecord{"cannot create " + directory_path, FailureCause::NoPrivateDirectory,
                               ""};
        }
        page->run = std::make_unique<media_extractor::PageDownload>(
            url, page_run_settings(directory_path, cancel_flag(control)));
    }
    const media_extractor::ResolveOutcome outcome = page->run->metadata();
    if (!outcome.metadata) {
        return extractor_failure(outcome.failure, url);
    }
    SongDescriptor descriptor = song_descriptor_from(*outcome.metadata);
    // Refused here, the page's run ends with `page`, a moment after its metadata arrived.
    if (descriptor.duration && descriptor.duration->value > MAX_SONG_SECONDS) {
        return too_long_error();
    }
    if (control != nullptr) {
        control->resolved_page = std::move(page);
    }
    return descriptor;
}

void AudioEngine::prepare_page_run() {
    // The frame loop calls this: it does not wait for the check.
    if (!media_extractor_known_to_run()) {
        return;
    }
    // An ended run it replaces goes after the lock.
    std::shared_ptr<PendingPage> ended;
    std::lock_guard guard(prepared_lock_);
    if (prepared_page_ && prepared_page_->run->awaits_page()) {
        return;
    }
    std::string directory_path;
    if (next_load_directory(directory_path).has_value()) {
        return;
    }
    auto page = std::make_shared<PendingPage>("", directory_path);
    if (!page->directory.made()) {
        return;
    }
    page->run =
        std::make_unique<media_extractor::PageDownload>(page_run_settings(directory_path, nullptr));
    ended = std::exchange(prepared_page_, std::move(page));
}

std::shared_ptr<AudioEngine::PendingPage> AudioEngine::take_prepared_page(const std::string& url,
                                                                          LoadControl* control) {
    std::shared_ptr<PendingPage> page;
    {
        std::lock_guard guard(prepared_lock_);
        if (!prepared_page_ || !prepared_page_->run->start(url, cancel_flag(control))) {
            return nullptr;
        }
        page = std::exchange(prepared_page_, nullptr);
    }
    page->url = url;
    return page;
}

AcquireResult AudioEngine::download_audio_preview(const std::string& url, LoadControl* control,
                                                  std::optional<std::int64_t> stated_bytes) {
    if (std::optional<ErrorRecord> refused = address_error(url)) {
        return failed_load(DOWNLOAD_FAILED, std::move(*refused));
    }
    if (!has_media_extractor()) {
        return failed_load(
            DOWNLOAD_FAILED,
            extractor_error(failure_of_kind(media_extractor::FailureKind::not_installed), url, {},
                            {}));
    }
    // The resolve's run when this load resolved this page; else a run of its own, in the
    // load's directory.
    std::shared_ptr<PendingPage> page = take_pending_page(url, control);
    const auto download = [&](const std::string& directory,
                              const std::string& wav) -> std::variant<SongFile, ErrorRecord> {
        std::unique_ptr<media_extractor::PageDownload> own_run;
        if (!page) {
            own_run = std::make_unique<media_extractor::PageDownload>(
                url, page_run_settings(directory, cancel_flag(control)));
        }
        media_extractor::PageDownload& run = page ? *page->run : *own_run;
        const std::string& run_directory = page ? page->directory.path() : directory;
        StreamedConversion streamed(run_directory, wav, conversion_settings(control));
        const media_extractor::DownloadOutcome downloaded = run.finish(
            [control](const media_extractor::DownloadProgress& progress) {
                report(control, {LoadStage::Downloading, progress.downloaded, progress.total});
            },
            media_extractor::download_time_limit(stated_bytes));
        const bool converted = streamed.finish(downloaded.failure ? "" : downloaded.file);
        if (!downloaded.failure) {
            return SongFile{downloaded.file, true, converted};
        }
        if (downloaded.failure->kind != media_extractor::FailureKind::stopped &&
            reached_download_cap(run_directory)) {
            return extractor_error(failure_of_kind(media_extractor::FailureKind::too_large), url,
                                   {}, {});
        }
        return extractor_failure(*downloaded.failure, url);
    };
    return acquire_song(DOWNLOAD_FAILED, control, download);
}

AcquireResult AudioEngine::decode_file(const std::string& path, LoadControl* control) {
    return acquire_song("Loading the file failed", control,
                        [&path](const std::string&, const std::string&) {
                            return SongFile{path, false};
                        });
}

AcquireResult AudioEngine::acquire_song(const char* failure_label, LoadControl* control,
                                        const FetchSong& fetch) {
    const auto failed = [failure_label](ErrorRecord failure) {
        return failed_load(failure_label, std::move(failure));
    };
    std::string directory_path;
    if (std::optional<ErrorRecord> failure = next_load_directory(directory_path)) {
        return failed(*failure);
    }
    const LoadDirectory directory(directory_path);
    if (!directory.made()) {
        return failed({"cannot create " + directory_path, FailureCause::NoPrivateDirectory, ""});
    }
    const std::string wav = directory.file(CACHE_FILE_NAME);
    {
        std::lock_guard guard(cache_lock);
        downloaded_path = wav;
    }
    AcquireResult result;
    Clock::time_point step_start = Clock::now();
    std::variant<SongFile, ErrorRecord> fetched = fetch(directory.path(), wav);
    if (auto* failure = std::get_if<ErrorRecord>(&fetched)) {
        return failed(std::move(*failure));
    }
    const SongFile song_file = std::get<SongFile>(std::move(fetched));
    result.download_seconds = seconds_since(step_start);

    step_start = Clock::now();
    report(control, {LoadStage::Decoding, 0, std::nullopt});
    if (!song_file.converted) {
        if (const auto failure = audio_converter::convert_to_wav(song_file.path, wav,
                                                                 conversion_settings(control))) {
            // A file that is not the load's own download is the player's.
            return failed(converter_error(*failure, !song_file.scratch));
        }
    }
    std::error_code ignored;
    if (song_file.scratch) {
        std::filesystem::remove(song_file.path, ignored);
    }
    if (cancelled(control)) {
        return failed(cancelled_record());
    }
    audio_decoder::DecodeOutcome decoded =
        audio_decoder::decode_file(wav, sample_rate, MAX_SONG_SECONDS);
    // The song is in memory now (or never will be): the WAV, as large as the song again, goes.
    std::filesystem::remove(wav, ignored);
    if (decoded.too_long) {
        return failed(too_long_error());
    }
    if (!decoded.ok) {
        return failed({unicode::for_display(decoded.error), FailureCause::Undecodable, ""});
    }
    if (cancelled(control)) {
        return failed(cancelled_record());
    }
    const std::size_t count = decoded.samples.size();
    result.song = std::make_shared<LoadedSong>(
        std::make_shared<const SampleBuffer>(std::move(decoded.samples)));
    result.content_hash = result.song->content_hash();
    result.decode_seconds = seconds_since(step_start);
    result.song_seconds = static_cast<double>(count) / sample_rate;
    return result;
}

void AudioEngine::publish_song(std::shared_ptr<LoadedSong> song) {
    if (!song) {
        return;
    }
    std::lock_guard guard(songs_lock_);
    duration = static_cast<double>(song->length()) / sample_rate;
    current_song_ = std::move(song);
}

bool AudioEngine::has_ffmpeg() const {
    subprocess::Options options;
    options.argv = {"ffmpeg", "-version"};
    options.confinement = subprocess::Confinement::untrusted_input;
    return subprocess::run_to_completion(options).status.succeeded();
}

void AudioEngine::cleanup() {
    stop_audio();
    stop_stream();
    // An extractor still downloading for a loading task must not outlive the game.
    subprocess::terminate_all_children();
    std::lock_guard guard(cache_lock);
    if (!cache_dir_.empty()) {
        private_directory::remove(cache_dir_, cache_dir_lock_);
        cache_dir_.clear();
        cache_dir_lock_ = -1;
    }
}
