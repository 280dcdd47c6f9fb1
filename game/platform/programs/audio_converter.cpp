// ffmpeg's command line for the conversion, its size bound, and the reading of its failures.
#include "platform/programs/audio_converter.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/programs/ffmpeg_arguments.h"
#include "platform/programs/subprocess.h"

namespace audio_converter {
namespace {

constexpr std::int64_t BYTES_PER_SAMPLE = 2;
// Room for the WAV header; -bitexact and -map_metadata -1 keep every tag out of it, so a title
// of any length never reaches the file.
constexpr std::int64_t HEADER_ALLOWANCE = 64 * 1024;
constexpr std::size_t ERROR_TAIL_BYTES = 64 * 1024;
constexpr const char* STANDARD_INPUT = "pipe:0";

std::int64_t output_bound(double max_seconds) {
    return static_cast<std::int64_t>(std::ceil(max_seconds * OUTPUT_RATE)) * BYTES_PER_SAMPLE +
           HEADER_ALLOWANCE;
}

std::string absolute(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.string();
}

// `input` is a "file:" address, or "pipe:0" for the fed standard input.
std::vector<std::string> command_line(const std::string& input, const std::string& output,
                                      const Settings& settings) {
    const char* protocols =
        input == STANDARD_INPUT ? ffmpeg_arguments::STANDARD_INPUT : ffmpeg_arguments::LOCAL_FILES;
    std::vector<std::string> argv = ffmpeg_arguments::reading(settings.program, protocols, input);
    argv.insert(argv.end(),
                {"-vn", "-map_metadata", "-1", "-ac", "1", "-ar", std::to_string(OUTPUT_RATE),
                 "-c:a", "pcm_s16le", "-t", std::to_string(settings.max_seconds), "-bitexact", "-f",
                 "wav", "-y", ffmpeg_arguments::file_address(output)});
    return argv;
}

// How many first bytes tell the container, and for MP4 where its index is.
constexpr std::size_t HEAD_BYTES = 512;

std::uint32_t big_endian_32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char byte : bytes.substr(0, 4)) {
        value = value << 8 | static_cast<unsigned char>(byte);
    }
    return value;
}

// Whether an MP4's index (its "moov" box) comes before its media: read in order, ffmpeg then
// converts it as it would the file. An index at the end it reaches only by reading past the media.
bool mp4_index_comes_first(std::string_view head) {
    for (std::size_t at = 0; at + 8 <= head.size();) {
        const std::string_view type = head.substr(at + 4, 4);
        if (type == "moov") {
            return true;
        }
        const std::uint32_t size = big_endian_32(head.substr(at));
        if (type == "mdat" || type == "moof" || size < 8) {
            return false;
        }
        at += size;
    }
    return false;
}

bool converts_alike_in_order(std::string_view head) {
    if (head.size() < 12) {
        return false;
    }
    return head.starts_with("OggS") || head.starts_with("\x1A\x45\xDF\xA3") ||
           head.starts_with("fLaC") || (head.starts_with("RIFF") && head.substr(8, 4) == "WAVE") ||
           (head.substr(4, 4) == "ftyp" && mp4_index_comes_first(head));
}

// The conversion of `input_address`, fed by `feed` when it is the standard input.
std::optional<Failure> convert(const std::string& input_address, const subprocess::InputFeed& feed,
                               const std::string& output, const Settings& settings) {
    subprocess::Options options;
    options.argv = command_line(input_address, output, settings);
    options.input = feed ? subprocess::Input::fed : subprocess::Input::empty;
    options.error_output = subprocess::ErrorOutput::capture;
    options.confinement = subprocess::Confinement::untrusted_input;
    options.max_file_bytes = output_bound(settings.max_seconds);
    options.working_directory = settings.working_directory.empty()
                                    ? std::filesystem::path(absolute(output)).parent_path().string()
                                    : settings.working_directory;
    subprocess::RunControl control;
    control.stop = settings.stop;
    control.stop_too = settings.stop_too;
    control.error_tail_bytes = ERROR_TAIL_BYTES;
    control.input = feed;
    const subprocess::RunResult run = subprocess::run_to_completion(options, control);
    if (!run.started) {
        return Failure{
            run.program_missing ? FailureKind::not_installed : FailureKind::could_not_start,
            run.start_error};
    }
    if (run.stopped) {
        return Failure{FailureKind::stopped, "stopped"};
    }
    if (!run.status.exited && run.status.code == SIGXFSZ) {
        return Failure{FailureKind::too_large, "the converted audio reached its size limit"};
    }
    if (run.ran_out_of_memory) {
        return Failure{FailureKind::too_much_memory, "ffmpeg ran out of its memory limit"};
    }
    if (!run.status.succeeded()) {
        std::string said = subprocess::last_line(run.error_output);
        if (said.empty()) {
            said = (run.status.exited ? "ffmpeg ended with status " : "ffmpeg ended by signal ") +
                   std::to_string(run.status.code);
        }
        return Failure{FailureKind::unreadable, said};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Failure> convert_to_wav(const std::string& input, const std::string& output,
                                      const Settings& settings) {
    return convert(ffmpeg_arguments::file_address(input), {}, output, settings);
}

std::optional<Failure> convert_fed_to_wav(const subprocess::InputFeed& input,
                                          const std::string& output, const Settings& settings) {
    // The container is told from the first bytes, which then go to ffmpeg before the rest.
    std::string head(HEAD_BYTES, '\0');
    std::size_t head_bytes = 0;
    const std::atomic<bool> not_started{false};
    while (head_bytes < HEAD_BYTES) {
        const std::size_t got = input(std::span(head).subspan(head_bytes), not_started);
        if (got == 0) {
            break;
        }
        head_bytes += got;
    }
    head.resize(head_bytes);
    if (!converts_alike_in_order(head)) {
        return Failure{FailureKind::needs_whole_file,
                       "not a format that converts alike as it arrives"};
    }
    std::size_t head_sent = 0;
    const subprocess::InputFeed rest = [&](std::span<char> buffer,
                                           const std::atomic<bool>& child_ended) {
        if (head_sent < head.size()) {
            const std::size_t count = std::min(buffer.size(), head.size() - head_sent);
            std::copy_n(head.data() + head_sent, count, buffer.data());
            head_sent += count;
            return count;
        }
        return input(buffer, child_ended);
    };
    return convert(STANDARD_INPUT, rest, output, settings);
}

}  // namespace audio_converter
