// The audio converter: ffmpeg run as a child process turns any audio file it can read into a WAV
// of one channel, 16 bits and 44,100 Hz, cut after a given length. The output's size is bounded
// by that length, and ffmpeg may write no more (a file-size limit on the child).
//
// The input and output are passed as "file:" addresses after the options, so a file named
// "-x.wav" is never an option and a name with a colon is never a protocol; ffmpeg may open local
// files only, so a downloaded "song" that is really a playlist cannot make it fetch from the
// network. The input may also be bytes the game feeds it as they arrive (a download still
// going), read through ffmpeg's "pipe" protocol and nothing else. Blocks; any thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/programs/subprocess.h"

namespace audio_converter {

constexpr int OUTPUT_RATE = 44100;

struct Settings {
    std::string program = "ffmpeg";  // found through PATH
    // Where it runs, also its HOME; empty: the output's directory.
    std::string working_directory;
    double max_seconds = 3601;  // audio past this is not converted
    // Set by another thread to stop the conversion: ffmpeg is killed within 50 ms.
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* stop_too = nullptr;  // a second reason of the caller's own
};

enum class FailureKind {
    not_installed,     // ffmpeg is not on the search path
    could_not_start,   // it is there but did not start
    stopped,           // Settings::stop ended it
    too_large,         // the output reached its size bound
    too_much_memory,   // it ran out of its memory limit: an input too large to read
    unreadable,        // ffmpeg could not read or convert the input
    needs_whole_file,  // fed input of a format that converts alike only from its file
};

struct Failure {
    FailureKind kind = FailureKind::unreadable;
    std::string text;  // ffmpeg's last error line, or the reason; untrusted
};

// Converts `input` into a WAV at `output`, replacing any file there. Absent on success.
std::optional<Failure> convert_to_wav(const std::string& input, const std::string& output,
                                      const Settings& settings = {});
// The same for the bytes `input` feeds, in order, until it returns 0 (see
// subprocess::RunControl::input), for inputs that convert to the same samples that way as from
// their file: an Ogg, Matroska (WebM), FLAC or WAV container, or an MP4 whose index comes before
// its media (a fragmented one, as served for streaming). Any other input fails with
// needs_whole_file before ffmpeg starts: MP3, whose end padding ffmpeg trims only from a file it
// can seek; an MP4 indexed at its end; anything unrecognised.
std::optional<Failure> convert_fed_to_wav(const subprocess::InputFeed& input,
                                          const std::string& output, const Settings& settings = {});

}  // namespace audio_converter
