// yt-dlp's command lines, what its runs end with, its deadlines and its version.
#include <filesystem>
#include <vector>

#include "platform/programs/media_extractor.h"
#include "platform/programs/media_extractor_run.h"
#include "platform/programs/subprocess.h"

namespace media_extractor {
namespace {

// The best audio-only format else the best of any kind, among those fetched over HTTP(S): plain
// files ("http", "https"), DASH ("http_dash_segments...") and HLS ("m3u8", "m3u8_native"). An
// rtsp://, mms:// or rtmp:// format would make yt-dlp start mpv, mplayer or rtmpdump.
constexpr const char* WEB_FORMATS =
    "bestaudio[protocol^=http]/bestaudio[protocol^=m3u8]/best[protocol^=http]/"
    "best[protocol^=m3u8]";

// yt-dlp tries its ~1,860 site handlers in order, compiling each one's address pattern, and the
// YouTube and SoundCloud handlers come near the end: asked first, they take 0.2-0.4 s off each
// run for those sites. Every other handler stays, in its own order; no handler claims those
// sites' addresses before theirs, so each address keeps the handler it had.
constexpr const char* HANDLER_ORDER = "youtube.*,soundcloud.*,default";

// Options shared by resolving and downloading: exactly these settings and no configuration file,
// one song even from a playlist address (a pure playlist page gives its first entry only, instead
// of extracting every entry), web formats only, no warnings.
const std::vector<std::string> COMMON_OPTIONS = {
    "--ignore-config",  "--no-playlist", "--playlist-items", "1",  "--format",
    WEB_FORMATS,        "--no-warnings", "--socket-timeout", "30", "--no-cache-dir",
    "--use-extractors", HANDLER_ORDER,
};
// yt-dlp's words when no format passes the format choice.
constexpr std::string_view NO_FORMAT_CHOSEN = "Requested format is not available";

// One line per progress report, on standard output: bytes so far, the total, the estimate.
constexpr const char* PROGRESS_TEMPLATE =
    "download:vantorix-progress %(progress.downloaded_bytes)s %(progress.total_bytes)s "
    "%(progress.total_bytes_estimate)s";
// The metadata the game reads, printed as one JSON object once the format is chosen; fields the
// page lacks are left out.
constexpr const char* METADATA_TEMPLATE =
    "video:%(.{title,duration,uploader,thumbnail,extractor,protocol,is_live,live_status,url,"
    "filesize,filesize_approx})j";

std::vector<std::string> program_and_options(const Settings& settings,
                                             const std::vector<std::string>& task_options) {
    std::vector<std::string> argv{settings.program};
    argv.insert(argv.end(), COMMON_OPTIONS.begin(), COMMON_OPTIONS.end());
    argv.insert(argv.end(), task_options.begin(), task_options.end());
    return argv;
}

bool is_fragment_file(const std::string& name) {
    return name.find(".part-Frag") != std::string::npos;
}

bool is_partial_file(const std::string& name) {
    return name.ends_with(".part") || name.ends_with(".ytdl") || name.ends_with(".temp") ||
           is_fragment_file(name);
}

// The first regular file "download.*" in the directory whose name `wanted` accepts, or "".
template <class Wanted>
std::string download_file(const std::string& directory, Wanted wanted) {
    std::error_code error;
    const std::string prefix = std::string(DOWNLOAD_STEM) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && wanted(name) && entry.is_regular_file(error)) {
            return entry.path().string();
        }
    }
    return "";
}

}  // namespace

namespace detail {

std::vector<std::string> command_line(const Settings& settings,
                                      const std::vector<std::string>& task_options,
                                      const std::string& page_url) {
    std::vector<std::string> argv = program_and_options(settings, task_options);
    argv.push_back("--");
    argv.push_back(page_url);
    return argv;
}

std::vector<std::string> standby_command_line(const Settings& settings,
                                              const std::vector<std::string>& task_options) {
    std::vector<std::string> argv = program_and_options(settings, task_options);
    argv.push_back("--batch-file");
    argv.push_back("-");
    return argv;
}

// The options of a page's run: the metadata line, then the download (--print would make it
// quiet, and its words on a skipped download would be lost). Downloaders and fix-ups that would
// run ffmpeg are off, and yt-dlp is told to look for ffmpeg in the working directory, where there
// is none: a program it started would not die with the game.
std::vector<std::string> download_options(const Settings& settings) {
    return {"--print",
            METADATA_TEMPLATE,
            "--no-simulate",
            "--no-quiet",
            "--max-filesize",
            std::to_string(MAX_DOWNLOAD_BYTES),
            "--match-filter",
            "!is_live",
            "--downloader",
            "native",
            "--fixup",
            "never",
            "--ffmpeg-location",
            settings.working_directory.empty() ? "." : settings.working_directory,
            "--no-mtime",
            "--progress",
            "--newline",
            "--progress-template",
            PROGRESS_TEMPLATE,
            "--output",
            std::string(DOWNLOAD_STEM) + ".%(ext)s"};
}

subprocess::RunControl capped(const Settings& settings, std::chrono::milliseconds time_limit) {
    subprocess::RunControl control;
    control.stop = settings.stop;
    control.time_limit = time_limit;
    control.max_output_bytes = MAX_METADATA_BYTES;
    control.error_tail_bytes = ERROR_TAIL_BYTES;
    return control;
}

// Why a run failed: its own words, or the game's reason for ending it.
Failure run_failure(const subprocess::RunResult& run) {
    if (!run.started) {
        return {run.program_missing ? FailureKind::not_installed : FailureKind::could_not_start,
                run.start_error};
    }
    if (run.stopped) {
        return {FailureKind::stopped, "stopped"};
    }
    if (run.output_overflowed) {
        return {FailureKind::bad_metadata, "the extractor's output is larger than " +
                                               std::to_string(MAX_METADATA_BYTES >> 20) + " MiB"};
    }
    std::string text = failure_text(run.error_output, run.status.code, !run.status.exited);
    // A run that grew near its limit before its deadline was reading something too large too.
    if (run.ran_out_of_memory) {
        return {FailureKind::too_much_memory, "the extractor ran out of its memory limit"};
    }
    if (run.deadline_passed) {
        return {FailureKind::took_too_long, "the extractor ran past its deadline"};
    }
    if (text.find(NO_FORMAT_CHOSEN) != std::string::npos) {
        return {FailureKind::no_web_format, std::move(text)};
    }
    return classify_failure(std::move(text));
}

// The finished download in the directory: "download.<ext>" and none of yt-dlp's partial files.
std::string finished_download(const std::string& directory) {
    return download_file(directory, [](const std::string& name) { return !is_partial_file(name); });
}

std::optional<Failure> protocol_failure(const Metadata& metadata) {
    if (!metadata.protocol || is_web_protocol(*metadata.protocol)) {
        return std::nullopt;
    }
    return Failure{FailureKind::no_web_format,
                   "the chosen format's protocol is " + *metadata.protocol};
}

}  // namespace detail

std::string partial_download(const std::string& directory) {
    return download_file(directory, [](const std::string& name) {
        return name.ends_with(".part") && !is_fragment_file(name);
    });
}

std::chrono::milliseconds download_time_limit(std::optional<std::int64_t> stated_bytes,
                                              std::chrono::milliseconds base,
                                              std::int64_t slowest_bytes_per_second) {
    const std::int64_t bytes =
        stated_bytes && *stated_bytes > 0 && *stated_bytes < MAX_DOWNLOAD_BYTES
            ? *stated_bytes
            : MAX_DOWNLOAD_BYTES;
    return base + std::chrono::milliseconds(bytes * 1000 / slowest_bytes_per_second);
}

bool is_web_protocol(std::string_view protocol) {
    // A merged format names each part's protocol: "https+https".
    while (!protocol.empty()) {
        const std::size_t plus = protocol.find('+');
        const std::string_view part = protocol.substr(0, plus);
        if (!part.starts_with("http") && part != "m3u8" && part != "m3u8_native") {
            return false;
        }
        if (plus == std::string_view::npos) {
            return true;
        }
        protocol.remove_prefix(plus + 1);
    }
    return false;
}

namespace {

// `program --version`, whose answer is one short line.
subprocess::RunResult run_version(const std::string& program) {
    subprocess::Options options;
    options.argv = {program, "--version"};
    // Where no configuration file of the player's lies.
    options.working_directory.push_back('/');
    options.confinement = subprocess::Confinement::untrusted_input;
    subprocess::RunControl control;
    control.max_output_bytes = 4096;
    return subprocess::run_to_completion(options, control);
}

}  // namespace

bool is_available(const std::string& program) {
    return run_version(program).status.succeeded();
}

std::optional<Release> release(const std::string& program) {
    const subprocess::RunResult run = run_version(program);
    if (!run.status.succeeded()) {
        return std::nullopt;
    }
    return parse_release(run.output);
}

}  // namespace media_extractor
