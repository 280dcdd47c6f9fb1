// ffprobe's command line for one file and the reading of its JSON and its failures.
#include "platform/programs/audio_probe.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/programs/subprocess.h"

namespace audio_probe {
namespace {

using nlohmann::json;

// Runs ffprobe as a confined child on one file and turns its JSON into either tags or a failure.
// probe builds the arguments, runs the child under caps on its output and error text, and sorts
// out the ways a run can end before it hands the output to parse_output. parse_output needs no
// process, only text, and treats missing or wrongly typed fields as absent values rather than
// failures. Nothing is kept between calls.
constexpr std::size_t ERROR_TAIL_BYTES = 64 * 1024;

// The path as it names the file from any working directory: the probe runs in its own.
std::string absolute(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    // On failure absolute returns an empty path, and the path is then used as it was given.
    return full.empty() ? path : full.string();
}

// "-select_streams a" limits the "streams" array to audio streams, which is what lets parse_output
// read an empty array as a file without audio.
std::vector<std::string> command_line(const std::string& path, const Settings& settings) {
    return {settings.program,
            "-hide_banner",
            "-loglevel",
            "error",
            "-protocol_whitelist",
            "file",
            "-select_streams",
            "a",
            "-show_entries",
            "stream=codec_type:stream_tags=title,artist:format=duration:format_tags=title,artist",
            "-of",
            "json",
            "file:" + absolute(path)};
}

// The tag of that name in a "tags" object, in any case of the name; absent when empty.
std::optional<std::string> tag(const json& owner, const char* name) {
    const auto tags = owner.find("tags");
    if (tags == owner.end() || !tags->is_object()) {
        return std::nullopt;
    }
    for (const auto& [key, value] : tags->items()) {
        // An empty or non-text match does not end the search: {"TITLE": "", "title": "Song"} gives
        // "Song".
        if (strcasecmp(key.c_str(), name) == 0 && value.is_string() &&
            !value.get_ref<const std::string&>().empty()) {
            return value.get<std::string>();
        }
    }
    return std::nullopt;
}

// ffprobe prints numbers as text ("180.000000").
std::optional<double> duration(const json& format) {
    const auto found = format.find("duration");
    if (found == format.end() || !found->is_string()) {
        return std::nullopt;
    }
    const std::string& text = found->get_ref<const std::string&>();
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Rejects text with no number at its start ("N/A"), text with anything after the number
    // ("12s"), "inf" and "nan", which strtod accepts, and negative lengths.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

Outcome parse_output(std::string_view json_text) {
    const json output = json::parse(json_text, nullptr, false);
    // A parse error gives a discarded value, which is not an object either, so this one test
    // covers both cases.
    if (!output.is_object()) {
        return {Tags{}, {}};
    }
    // Stands in for a missing stream or format so that the lookups below need no checks. It must
    // outlive both references, which may bind to it.
    const json no_object = json::object();
    const auto streams = output.find("streams");
    // Only an array that is present and empty means no audio; a missing "streams" does not.
    if (streams != output.end() && streams->is_array() && streams->empty()) {
        return {std::nullopt, {FailureKind::no_audio, "no audio stream"}};
    }
    // front() is undefined on an empty array; the return above rules that out.
    const json& stream =
        streams != output.end() && streams->is_array() && streams->front().is_object()
            ? streams->front()
            : no_object;
    const auto format_found = output.find("format");
    const json& format =
        format_found != output.end() && format_found->is_object() ? *format_found : no_object;
    Tags tags;
    // Each tag falls back on its own, so the title may come from the container and the artist from
    // the stream. Ogg files, for one, carry their tags on the stream.
    for (auto [field, name] :
         {std::pair{&tags.title, "title"}, std::pair{&tags.artist, "artist"}}) {
        *field = tag(format, name);
        if (!*field) {
            *field = tag(stream, name);
        }
    }
    tags.seconds = duration(format);
    return {tags, {}};
}

Outcome probe(const std::string& path, const Settings& settings) {
    subprocess::Options options;
    options.argv = command_line(path, settings);
    options.working_directory = settings.working_directory;
    options.error_output = subprocess::ErrorOutput::capture;
    options.confinement = subprocess::Confinement::untrusted_input;
    subprocess::RunControl control;
    control.stop = settings.stop;
    control.max_output_bytes = MAX_OUTPUT_BYTES;
    control.error_tail_bytes = ERROR_TAIL_BYTES;
    const subprocess::RunResult run = subprocess::run_to_completion(options, control);
    // The order of these checks matters: a run that was stopped or ran out of memory has no
    // successful status either, and would be reported as unreadable if the status were tested
    // first.
    if (!run.started) {
        return {std::nullopt,
                {run.program_missing ? FailureKind::not_installed : FailureKind::could_not_start,
                 run.start_error}};
    }
    if (run.stopped) {
        return {std::nullopt, {FailureKind::stopped, "stopped"}};
    }
    if (run.output_overflowed) {
        // Tags too large to show: the file loads under its name, and the conversion tells
        // whether it holds audio.
        return {Tags{}, {}};
    }
    if (run.ran_out_of_memory) {
        return {std::nullopt,
                {FailureKind::too_much_memory, "ffprobe ran out of its memory limit"}};
    }
    if (!run.status.succeeded()) {
        // When ffprobe printed nothing, the text is built from the status, such as "ffprobe ended
        // by signal 9".
        std::string said = subprocess::last_line(run.error_output);
        if (said.empty()) {
            said = (run.status.exited ? "ffprobe ended with status " : "ffprobe ended by signal ") +
                   std::to_string(run.status.code);
        }
        return {std::nullopt, {FailureKind::unreadable, said}};
    }
    // A successful run can still end in a failure here, when the file has no audio stream.
    return parse_output(run.output);
}

}  // namespace audio_probe
