// A page's one run of yt-dlp: its metadata line checked as it arrives, then its download, read on
// a thread of its own.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/programs/media_extractor.h"
#include "platform/programs/media_extractor_run.h"
#include "platform/programs/subprocess.h"

namespace media_extractor {
namespace {

using Clock = std::chrono::steady_clock;

// The metadata line holds a few fields, but a page's title and the format's address are its own
// to choose: a longer line is dropped, and the download that follows it is refused.
constexpr std::size_t MAX_METADATA_LINE_BYTES = 1024 * 1024;

// A standby run's address, read from standard input: yt-dlp trims each line of its address list,
// cuts it at " #", skips lines that start with '#', ';' or ']' and splits at line ends, so only
// visible ASCII passes unchanged (a page address is 200 characters at most).
constexpr std::size_t MAX_STANDBY_ADDRESS_BYTES = 4096;
// yt-dlp's prompt for that list, the first line of a standby run's error output: not a word about
// the page, nor a failure.
constexpr std::string_view ADDRESS_PROMPT = "Reading URLs from STDIN";

bool reads_unchanged_from_list(std::string_view address) {
    return address.size() <= MAX_STANDBY_ADDRESS_BYTES &&
           std::all_of(address.begin(), address.end(), [](char c) { return c > ' ' && c < 127; });
}

void drop_address_prompt(std::string& error_output) {
    if (error_output.starts_with(ADDRESS_PROMPT)) {
        const std::size_t line_end = error_output.find('\n');
        error_output.erase(0, line_end == std::string::npos ? line_end : line_end + 1);
    }
}

// Whether a standby run has its page yet.
enum class Address { given, awaited, abandoned };

// yt-dlp's own lines on standard output ("[generic] ...", "\r[download] ..."), and empty ones:
// any other line before the download is the metadata.
bool is_status_line(std::string_view line) {
    return line.empty() || line.starts_with('[') || line.starts_with("\r[");
}

// Why checked metadata is refused, or nothing when it passes.
std::optional<Failure> refusal_of(const Metadata& metadata) {
    if (metadata.is_live) {
        return Failure{FailureKind::live_stream, "the page is a live stream"};
    }
    if (std::optional<Failure> refused = detail::protocol_failure(metadata)) {
        return refused;
    }
    if (metadata.stated_bytes && *metadata.stated_bytes > MAX_DOWNLOAD_BYTES) {
        return Failure{FailureKind::too_large, "the file is larger than the limit"};
    }
    return std::nullopt;
}

}  // namespace

struct PageDownload::State {
    std::string page_url;
    Settings settings;
    bool standby = false;
    // The flag that stops the run: the settings' own, or the one start() gave a standby run.
    std::atomic<const std::atomic<bool>*> stop{nullptr};
    // Set to end the run: a refused page, or the resolve deadline passed.
    std::atomic<bool> end_run{false};

    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock:
    Clock::time_point started = Clock::now();  // when the run was given its page
    Address address = Address::given;
    bool address_fed = false;
    std::optional<ResolveOutcome> resolved;  // the checked metadata, or why there is none
    std::optional<Failure> refusal;          // why the game ended the run
    std::optional<DownloadProgress> progress;
    bool progress_is_new = false;
    std::optional<DownloadOutcome> outcome;  // once the run has ended

    bool stopped() const {
        const std::atomic<bool>* flag = stop.load();
        return flag != nullptr && flag->load();
    }

    void refuse(Failure failure) {
        if (!refusal) {
            refusal = std::move(failure);
        }
        end_run = true;
    }

    // The deadlines, checked by whoever waits: the run ends when no metadata came in time, or
    // when the whole run took longer than `run_time_limit`.
    void check_deadlines(std::chrono::milliseconds run_time_limit) {
        const Clock::duration ran = Clock::now() - started;
        if ((!resolved && ran >= settings.resolve_time_limit) || ran >= run_time_limit) {
            refuse({FailureKind::took_too_long, "the extractor ran past its deadline"});
        }
    }

    void on_line(std::string_view line, bool& larger_than_limit, bool& skipped_as_live) {
        std::lock_guard guard(lock);
        if (std::optional<DownloadProgress> reported = parse_progress_line(line)) {
            if (!resolved) {
                resolved = ResolveOutcome{
                    std::nullopt, {FailureKind::bad_metadata, "the extractor printed no metadata"}};
                refuse(resolved->failure);
            } else if (!refusal) {
                progress = reported;
                progress_is_new = true;
            }
            changed.notify_all();
            return;
        }
        if (!resolved && !is_status_line(line)) {
            ResolveOutcome checked = parse_metadata(std::string(line));
            if (checked.metadata) {
                if (std::optional<Failure> refused = refusal_of(*checked.metadata)) {
                    checked = {std::nullopt, std::move(*refused)};
                }
            }
            if (!checked.metadata) {
                refuse(checked.failure);
            }
            resolved = std::move(checked);
            changed.notify_all();
            return;
        }
        // The limit's message starts with a carriage return.
        larger_than_limit |= line.find(detail::LARGER_THAN_LIMIT) <= 1;
        skipped_as_live |= line.ends_with(detail::SKIPPED_AS_LIVE);
    }

    // How the run ended, from what it said and what the game did.
    void ended(const subprocess::RunResult& run, bool larger_than_limit, bool skipped_as_live) {
        std::lock_guard guard(lock);
        // Cancelling counts before the game's own reasons: the player ended the load.
        const bool cancelled = stopped();
        DownloadOutcome result;
        if (refusal && !cancelled) {
            result.failure = refusal;
        } else if (!run.status.succeeded() || run.stopped) {
            result.failure = detail::run_failure(run);
        } else if (larger_than_limit) {
            result.failure = Failure{FailureKind::too_large, "the file is larger than the limit"};
        } else if (skipped_as_live) {
            result.failure = Failure{FailureKind::live_stream, "the page is a live stream"};
        } else if (!resolved) {
            result.failure =
                Failure{FailureKind::bad_metadata, "the extractor printed no metadata"};
        } else if (result.file = detail::finished_download(settings.working_directory);
                   result.file.empty()) {
            result.failure = Failure{FailureKind::other, "the extractor produced no file"};
        }
        if (!resolved) {
            resolved = ResolveOutcome{std::nullopt, *result.failure};
        }
        outcome = std::move(result);
        changed.notify_all();
    }

    // A standby run's standard input: its page's address on a line once start() gives it, then
    // the end of the input; only the end, which ends the run, when none came in time.
    std::size_t feed_address(std::span<char> buffer, const std::atomic<bool>& child_ended) {
        std::unique_lock guard(lock);
        const Clock::time_point give_up = Clock::now() + STANDBY_LIFETIME;
        while (address == Address::awaited) {
            if (child_ended || end_run || Clock::now() >= give_up) {
                address = Address::abandoned;
                return 0;
            }
            changed.wait_for(guard, std::chrono::milliseconds(subprocess::STOP_POLL_INTERVAL_MS));
        }
        if (address != Address::given || address_fed || page_url.size() >= buffer.size()) {
            return 0;
        }
        address_fed = true;
        std::copy(page_url.begin(), page_url.end(), buffer.begin());
        buffer[page_url.size()] = '\n';
        return page_url.size() + 1;
    }

    void run() {
        subprocess::Options options;
        const std::vector<std::string> task_options = detail::download_options(settings);
        options.argv = standby ? detail::standby_command_line(settings, task_options)
                               : detail::command_line(settings, task_options, page_url);
        options.working_directory = settings.working_directory;
        options.error_output = subprocess::ErrorOutput::capture;
        options.max_file_bytes = MAX_DOWNLOAD_BYTES;
        options.confinement = subprocess::Confinement::untrusted_input;
        options.max_data_bytes = settings.max_data_bytes;

        bool larger_than_limit = false;
        bool skipped_as_live = false;
        subprocess::RunControl control = detail::capped(settings, settings.download_time_limit);
        control.stop_too = &end_run;
        if (standby) {
            options.input = subprocess::Input::fed;
            control.input = [this](std::span<char> buffer, const std::atomic<bool>& child_ended) {
                return feed_address(buffer, child_ended);
            };
            control.stop = nullptr;
            control.stop_when = [this] { return stopped(); };
            control.time_limit += STANDBY_LIFETIME;
        }
        control.max_line_bytes = MAX_METADATA_LINE_BYTES;
        control.on_output_line = [&](std::string_view line) {
            on_line(line, larger_than_limit, skipped_as_live);
        };
        // Read only once the run is over: the flags are set while it runs.
        subprocess::RunResult result = subprocess::run_to_completion(options, control);
        if (standby) {
            drop_address_prompt(result.error_output);
        }
        ended(result, larger_than_limit, skipped_as_live);
    }
};

PageDownload::PageDownload(const std::string& page_url, const Settings& settings)
    : state_(std::make_unique<State>()) {
    state_->page_url = page_url;
    state_->settings = settings;
    state_->stop = settings.stop;
    if (check_address(page_url) != AddressCheck::web) {
        const Failure refused{FailureKind::refused_address, "not a web address"};
        state_->resolved = ResolveOutcome{std::nullopt, refused};
        state_->outcome = DownloadOutcome{"", refused};
        return;
    }
    start_reading();
}

PageDownload::PageDownload(const Settings& settings) : state_(std::make_unique<State>()) {
    state_->settings = settings;
    state_->stop = settings.stop;
    state_->standby = true;
    state_->address = Address::awaited;
    start_reading();
}

void PageDownload::start_reading() {
    try {
        reader_ = std::thread([state = state_.get()] { state->run(); });
    } catch (const std::system_error& error) {
        const Failure failed{FailureKind::could_not_start, error.what()};
        state_->resolved = ResolveOutcome{std::nullopt, failed};
        state_->outcome = DownloadOutcome{"", failed};
    }
}

PageDownload::~PageDownload() {
    state_->end_run = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

bool PageDownload::start(const std::string& page_url, const std::atomic<bool>* stop) {
    if (check_address(page_url) != AddressCheck::web || !reads_unchanged_from_list(page_url)) {
        return false;
    }
    std::lock_guard guard(state_->lock);
    if (state_->address != Address::awaited || state_->outcome) {
        return false;
    }
    state_->page_url = page_url;
    state_->stop = stop;
    state_->started = Clock::now();
    state_->address = Address::given;
    state_->changed.notify_all();
    return true;
}

bool PageDownload::awaits_page() const {
    std::lock_guard guard(state_->lock);
    return state_->address == Address::awaited && !state_->outcome;
}

ResolveOutcome PageDownload::metadata() {
    std::unique_lock guard(state_->lock);
    while (!state_->resolved) {
        state_->changed.wait_for(guard,
                                 std::chrono::milliseconds(subprocess::STOP_POLL_INTERVAL_MS));
        state_->check_deadlines(state_->settings.download_time_limit);
    }
    return *state_->resolved;
}

DownloadOutcome PageDownload::finish(
    const std::function<void(const DownloadProgress&)>& on_progress,
    std::chrono::milliseconds time_limit) {
    std::unique_lock guard(state_->lock);
    for (;;) {
        if (state_->progress_is_new) {
            state_->progress_is_new = false;
            const DownloadProgress progress = *state_->progress;
            if (on_progress) {
                guard.unlock();
                on_progress(progress);
                guard.lock();
            }
            continue;
        }
        if (state_->outcome) {
            return *state_->outcome;
        }
        state_->changed.wait_for(guard,
                                 std::chrono::milliseconds(subprocess::STOP_POLL_INTERVAL_MS));
        state_->check_deadlines(time_limit);
    }
}

DownloadOutcome download(const std::string& page_url, const Settings& settings,
                         const std::function<void(const DownloadProgress&)>& on_progress) {
    return PageDownload(page_url, settings).finish(on_progress, settings.download_time_limit);
}

}  // namespace media_extractor
