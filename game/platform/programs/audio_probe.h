// The audio probe: ffprobe (which comes with ffmpeg) run as a child process tells whether a file
// holds audio ffmpeg can read, and reads its title and artist tags and its stated length.
//
// The file is passed as a "file:" address after the options, so a name starting with "-" is never
// an option and a name with a colon never a protocol; ffprobe may open local files only. What it
// prints comes from the file's tags and is untrusted: its size is capped, and the tags are
// returned as found (the caller filters them for display). Blocks; any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace audio_probe {

// More than any real title and artist take; a file whose tags print more loads without them.
constexpr std::size_t MAX_OUTPUT_BYTES = 1 << 20;

struct Settings {
    std::string program = "ffprobe";  // found through PATH
    // Where it runs, also its HOME; empty: the caller's working directory.
    std::string working_directory;
    // Set by another thread to stop the probe: ffprobe is killed within 50 ms.
    const std::atomic<bool>* stop = nullptr;
};

// What the file says of itself: its tags (absent when missing or empty), and the length its
// container states, in seconds (absent unless a finite number from 0 on).
struct Tags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<double> seconds;
};

enum class FailureKind {
    not_installed,    // ffprobe is not on the search path
    could_not_start,  // it is there but did not start
    stopped,          // Settings::stop ended it
    unreadable,       // not a media file ffmpeg can read
    no_audio,         // a media file without an audio stream
    too_much_memory,  // it ran out of its memory limit: a file too large to read
};

struct Failure {
    FailureKind kind = FailureKind::unreadable;
    std::string text;  // ffprobe's last error line, or the reason; untrusted
};

struct Outcome {
    std::optional<Tags> tags;  // set when the file holds audio
    Failure failure;           // why not, otherwise
};

// Probes the file at `path` (blocking).
Outcome probe(const std::string& path, const Settings& settings = {});

// Reads ffprobe's JSON for one file: the first audio stream's presence, the container's tags
// before the stream's (tag names in any case), and the container's duration. Text that is not
// such JSON counts as a file without audio tags: no tags, and audio assumed, since ffprobe only
// printed it because it read the file (any thread).
Outcome parse_output(std::string_view json_text);

}  // namespace audio_probe
