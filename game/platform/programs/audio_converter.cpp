// ffmpeg's command line for the conversion, its size bound, and the reading of its failures.
#include "platform/programs/audio_converter.h"

#include <signal.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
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
    return convert(STANDARD_INPUT, input, output, settings);
}

}  // namespace audio_converter
