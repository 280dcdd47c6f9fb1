// Songs from files on this computer: the checks a path passes before anything reads it, the
// probe of its tags, and the descriptor made of them. Its conversion and decoding are a
// download's (acquire.cpp); no extractor is involved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/acquire.h"
#include "audio/audio_engine.h"
#include "platform/text/unicode.h"

namespace {

constexpr std::chrono::milliseconds CANCEL_POLL_INTERVAL{50};

ErrorRecord record(FailureCause cause, std::string text) {
    return {std::move(text), cause, ""};
}

std::string reason_of(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

bool has_visible_character(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

// Why the path cannot be a song before ffprobe opens it, or nothing: each case has its own text.
// The path is opened once, without blocking (a pipe's open would wait for a writer), and that
// descriptor is what is examined: a path swapped between two looks cannot pass. Every blocking
// read is left to ffprobe and ffmpeg, which a cancel kills.
std::optional<ErrorRecord> path_problem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return record(FailureCause::FileMissing, "There is no file at " + shown_path(path));
        }
        return record(FailureCause::FileUnreadable,
                      "Cannot read the file (" + reason_of(errno) + "): " + shown_path(path));
    }
    struct stat info {};
    const bool examined = fstat(fd, &info) == 0;
    const int error = errno;
    close(fd);
    if (!examined) {
        return record(FailureCause::FileUnreadable,
                      "Cannot read the file (" + reason_of(error) + "): " + shown_path(path));
    }
    if (S_ISDIR(info.st_mode)) {
        return record(FailureCause::NotAFile,
                      "This is a folder, not an audio file: " + shown_path(path));
    }
    if (!S_ISREG(info.st_mode)) {
        return record(FailureCause::NotAFile, "This is not a regular file: " + shown_path(path));
    }
    return std::nullopt;
}

// The check's answer, shared by the load and the thread that makes it.
struct PendingCheck {
    std::mutex lock;
    std::condition_variable answered;
    std::optional<std::optional<ErrorRecord>> problem;  // set once the check returns
};

// path_problem on a thread of its own: an open or fstat on a hung network mount may never
// return, and a load the player cancelled must end all the same, so that the next load can
// start. An abandoned check keeps its thread until the system answers it.
std::optional<ErrorRecord> path_problem_unless_cancelled(const std::string& path,
                                                         const LoadControl* control) {
    auto pending = std::make_shared<PendingCheck>();
    std::thread([pending, path] {
        std::optional<ErrorRecord> problem = path_problem(path);
        std::lock_guard guard(pending->lock);
        pending->problem = std::move(problem);
        pending->answered.notify_all();
    }).detach();
    std::unique_lock guard(pending->lock);
    while (!pending->answered.wait_for(guard, CANCEL_POLL_INTERVAL,
                                       [&pending] { return pending->problem.has_value(); })) {
        if (control != nullptr && control->cancelled) {
            return record(FailureCause::Cancelled, "Loading cancelled");
        }
    }
    return *pending->problem;
}

}  // namespace

std::string shown_path(const std::string& path) {
    const std::string whole = unicode::keep_printable(path);
    if (unicode::length(whole) <= unicode::DISPLAY_LIMIT) {
        return whole;
    }
    // The end of a long path tells the file; its start rarely does.
    return unicode::for_display(std::string(unicode::ELLIPSIS) + "/" +
                                std::filesystem::path(path).filename().string());
}

SongDescriptor file_song_descriptor(const audio_probe::Tags& tags, const std::string& path) {
    SongDescriptor descriptor;
    std::string title = tags.title ? unicode::for_display(*tags.title) : "";
    if (!has_visible_character(title)) {
        title = unicode::for_display(std::filesystem::path(path).stem().string());
    }
    if (has_visible_character(title)) {
        descriptor.title = title;
    }
    const std::string artist = tags.artist ? unicode::for_display(*tags.artist) : "";
    descriptor.uploader = has_visible_character(artist) ? artist : LOCAL_FILE_UPLOADER;
    if (tags.seconds && *tags.seconds <= MAX_SHOWN_DURATION_SECONDS) {
        descriptor.duration = MetadataNumber{std::round(*tags.seconds), true};
    }
    descriptor.extractor = "file";
    return descriptor;
}

ResolveResult AudioEngine::read_file_info(const std::string& path, LoadControl* control) {
    if (std::optional<ErrorRecord> problem = path_problem_unless_cancelled(path, control)) {
        return *problem;
    }
    audio_probe::Settings settings;
    if (std::optional<ErrorRecord> failure = ensure_private_directory(settings.working_directory)) {
        return *failure;
    }
    settings.stop = control != nullptr ? &control->cancelled : nullptr;
    const audio_probe::Outcome probed = audio_probe::probe(path, settings);
    if (!probed.tags) {
        return probe_error(probed.failure, shown_path(path));
    }
    // A container's length claim is not checked: a VBR MP3 without a frame header may claim
    // hours and decode to minutes. The decoded length refuses a song that is too long.
    return file_song_descriptor(*probed.tags, path);
}
