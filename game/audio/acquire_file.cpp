// Songs from files on this computer: the checks a path passes before anything reads it, the
// probe of its tags, and the descriptor made of them. Its conversion and decoding are a
// download's (acquire.cpp); no extractor is involved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "audio/acquire.h"
#include "audio/audio_engine.h"
#include "platform/text/unicode.h"

namespace {

ErrorRecord record(FailureCause cause, std::string text) {
    return {std::move(text), cause, ""};
}

std::string reason_of(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

bool has_visible_character(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

// Why the path cannot be a song before ffprobe opens it, or nothing: each case has its own text,
// and a pipe or a device is never opened at all (reading one might never end).
std::optional<ErrorRecord> path_problem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return record(FailureCause::FileMissing, "There is no file at " + shown_path(path));
        }
        return record(FailureCause::FileUnreadable,
                      "Cannot read the file (" + reason_of(errno) + "): " + shown_path(path));
    }
    if (S_ISDIR(info.st_mode)) {
        return record(FailureCause::NotAFile,
                      "This is a folder, not an audio file: " + shown_path(path));
    }
    if (!S_ISREG(info.st_mode)) {
        return record(FailureCause::NotAFile, "This is not a regular file: " + shown_path(path));
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return record(FailureCause::FileUnreadable,
                      "Cannot read the file (" + reason_of(errno) + "): " + shown_path(path));
    }
    close(fd);
    return std::nullopt;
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
    if (std::optional<ErrorRecord> problem = path_problem(path)) {
        return *problem;
    }
    audio_probe::Settings settings;
    settings.stop = control != nullptr ? &control->cancelled : nullptr;
    const audio_probe::Outcome probed = audio_probe::probe(path, settings);
    if (!probed.tags) {
        return probe_error(probed.failure, shown_path(path));
    }
    if (probed.tags->seconds && *probed.tags->seconds > MAX_SONG_SECONDS) {
        return too_long_error();
    }
    return file_song_descriptor(*probed.tags, path);
}
