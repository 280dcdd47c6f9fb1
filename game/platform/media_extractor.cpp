// yt-dlp's command lines, its JSON metadata, and the text of its failures.
#include "platform/media_extractor.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/subprocess.h"

namespace media_extractor {
namespace {

using nlohmann::json;

// Options shared by resolving and downloading: exactly these settings and no configuration file,
// one song even from a playlist address (a pure playlist page gives its first entry only, instead
// of extracting every entry), the best audio-only format else the best of any kind, and nothing
// on the console but errors.
const std::vector<std::string> COMMON_OPTIONS = {
    "--ignore-config",
    "--no-playlist",
    "--playlist-items",
    "1",
    "--format",
    "bestaudio/best",
    "--quiet",
    "--no-warnings",
    "--no-progress",
    "--socket-timeout",
    "30",
    "--no-cache-dir",
};

// Lays out the arguments as the program, the shared options, the task's own options, then "--" and
// the address. A new option must go in before "--", since yt-dlp takes whatever follows it as an
// address.
std::vector<std::string> command_line(const Settings& settings,
                                      const std::vector<std::string>& task_options,
                                      const std::string& page_url) {
    std::vector<std::string> argv{settings.program};
    argv.insert(argv.end(), COMMON_OPTIONS.begin(), COMMON_OPTIONS.end());
    argv.insert(argv.end(), task_options.begin(), task_options.end());
    argv.push_back("--");
    argv.push_back(page_url);
    return argv;
}

// A missing key, a JSON null and a value of another type all come back as absent, so callers need
// no type checks of their own. An empty string still counts as present.
std::optional<std::string> string_field(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Used for the addresses inside formats, so that an empty one lets the search go on instead of
// ending it.
std::optional<std::string> non_empty_string_field(const json& object, const char* key) {
    std::optional<std::string> value = string_field(object, key);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<MetadataNumber> number_field(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    // The double alone would lose how the number was written: 180 gives {180.0, true}, while 180.0
    // gives {180.0, false}.
    return MetadataNumber{found->get<double>(), !found->is_number_float()};
}

// A format that names no audio codec counts as carrying audio; one that names no video codec
// does not count as audio-only.
bool is_audio_only(const json& format) {
    // A missing or null codec passes the first test, as "" differs from "none", but fails the
    // second, as an absent optional never equals "none". So {"vcodec": "none"} alone is audio-only
    // and {"acodec": "opus"} alone is not.
    return string_field(format, "acodec").value_or("") != "none" &&
           string_field(format, "vcodec") == "none";
}

// Goes by list order and does not compare quality. Both addresses of one format are tried before
// the next format, so an audio-only entry with just a manifest wins over a later one with a direct
// address.
std::optional<std::string> first_audio_only_address(const json& formats) {
    for (const json& format : formats) {
        if (!format.is_object() || !is_audio_only(format)) {
            continue;
        }
        if (auto direct = non_empty_string_field(format, "url")) {
            return direct;
        }
        if (auto manifest = non_empty_string_field(format, "manifest_url")) {
            return manifest;
        }
    }
    return std::nullopt;
}

// Runs only when the audio-only search found nothing, so the address may belong to a format that
// carries video too.
std::optional<std::string> first_direct_address(const json& formats) {
    for (const json& format : formats) {
        if (!format.is_object()) {
            continue;
        }
        if (auto direct = non_empty_string_field(format, "url")) {
            return direct;
        }
    }
    return std::nullopt;
}

std::optional<std::string> choose_audio_address(const json& metadata) {
    const auto formats = metadata.find("formats");
    if (formats != metadata.end() && formats->is_array()) {
        if (auto address = first_audio_only_address(*formats)) {
            return address;
        }
        if (auto address = first_direct_address(*formats)) {
            return address;
        }
    }
    // Reached when "formats" is missing, is not an array or yields no address. Unlike the searches
    // above, this passes an empty "url" on as a present value.
    return string_field(metadata, "url");
}

// compare stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Cuts from the marker to the end: "ERROR: Bad page; please report this issue on ..." becomes
// "ERROR: Bad page".
std::string without_report_boilerplate(std::string line) {
    const std::size_t boilerplate = line.find("; please report this issue");
    if (boilerplate != std::string::npos) {
        line.erase(boilerplate);
    }
    return line;
}

// The start is checked first because a child that never ran has no error output or exit status of
// its own to report.
std::string run_failure_text(const subprocess::RunResult& run) {
    if (!run.started) {
        return run.start_error;
    }
    return failure_text(run.error_output, run.status.code);
}

}  // namespace

ResolveOutcome parse_metadata(const std::string& json_text) {
    // With exceptions off, a syntax error comes back as a discarded value, which has to be ruled
    // out before any field is read.
    const json document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return {std::nullopt, "the extractor's metadata is not valid JSON"};
    }
    if (!document.is_object()) {
        return {std::nullopt, "the extractor's metadata is not a JSON object"};
    }
    Metadata metadata;
    // No field is required: an object without a usable address still counts as success with
    // audio_url absent, so callers must check it.
    metadata.audio_url = choose_audio_address(document);
    metadata.title = string_field(document, "title");
    metadata.duration = number_field(document, "duration");
    metadata.uploader = string_field(document, "uploader");
    metadata.thumbnail = string_field(document, "thumbnail");
    metadata.extractor = string_field(document, "extractor");
    return {std::move(metadata), ""};
}

ResolveOutcome resolve(const std::string& page_url, const Settings& settings) {
    subprocess::Options options;
    // This option makes yt-dlp print the metadata on standard output instead of downloading, so
    // run.output can go straight to the parser.
    options.argv = command_line(settings, {"--dump-single-json"}, page_url);
    options.working_directory = settings.working_directory;
    options.error_output = subprocess::ErrorOutput::capture;
    const subprocess::RunResult run = subprocess::run_to_completion(options);
    if (!run.status.succeeded()) {
        return {std::nullopt, run_failure_text(run)};
    }
    return parse_metadata(run.output);
}

std::string download_wav(const std::string& page_url, const std::string& file_stem,
                         const Settings& settings) {
    // Must name the same place as the "--output" template below, which yt-dlp resolves against its
    // working directory. When that setting is empty, both are relative to the caller's directory.
    const std::filesystem::path wav_path =
        std::filesystem::path(settings.working_directory) / (file_stem + ".wav");
    std::error_code ignored;
    // A WAV left by an earlier song must not pass for this one's.
    std::filesystem::remove(wav_path, ignored);

    subprocess::Options options;
    // The template leaves the extension open because yt-dlp saves the source's own format first
    // and then extracts the WAV from it: with the stem "song", "song.webm" leads to "song.wav".
    options.argv = command_line(
        settings,
        {"--max-filesize", std::to_string(MAX_DOWNLOAD_BYTES), "--force-overwrites", "--no-mtime",
         "--extract-audio", "--audio-format", "wav", "--output", file_stem + ".%(ext)s"},
        page_url);
    options.working_directory = settings.working_directory;
    options.error_output = subprocess::ErrorOutput::capture;
    const subprocess::RunResult run = subprocess::run_to_completion(options);
    if (!run.status.succeeded()) {
        return run_failure_text(run);
    }
    // An error during this check also counts as no file. The limit in the text is 52,428,800 /
    // 1,048,576 = 50.
    if (!std::filesystem::is_regular_file(wav_path, ignored)) {
        return "no audio file was produced (the file may be larger than the " +
               std::to_string(MAX_DOWNLOAD_BYTES / (1024 * 1024)) + " MiB limit)";
    }
    return "";
}

// Only the exit status counts; the version the program prints is not read.
bool is_available(const std::string& program) {
    subprocess::Options options;
    options.argv = {program, "--version"};
    return subprocess::run_to_completion(options).status.succeeded();
}

// One pass over the lines keeps the latest match of each kind. "ERROR: first\nERROR:
// second\nbye\n" gives "ERROR: second", although "bye" is the last line.
std::string failure_text(const std::string& error_output, int exit_code) {
    std::string last_error;
    std::string last_line;
    std::size_t start = 0;
    while (start < error_output.size()) {
        std::size_t end = error_output.find('\n', start);
        // A last line without a newline ends at the text's end; start then moves one past the
        // size, which ends the loop.
        if (end == std::string::npos) {
            end = error_output.size();
        }
        std::string line = error_output.substr(start, end - start);
        // Trimmed before the tests below, so a blank line ending in "\r\n" counts as empty and
        // does not replace last_line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (starts_with(line, "ERROR: ")) {
            last_error = line;
        }
        if (!line.empty()) {
            last_line = line;
        }
        start = end + 1;
    }
    if (!last_error.empty()) {
        return without_report_boilerplate(last_error);
    }
    if (!last_line.empty()) {
        return last_line;
    }
    return "the extractor ended with status " + std::to_string(exit_code);
}

}  // namespace media_extractor
