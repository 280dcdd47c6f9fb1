// The parts of yt-dlp's runs that resolving and a page's download share: command lines, the caps
// of a run, and what its end means. Internal to the media extractor's files.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/programs/media_extractor.h"
#include "platform/programs/subprocess.h"

namespace media_extractor::detail {

// yt-dlp's own words on standard output when it skips the download without an error.
constexpr std::string_view LARGER_THAN_LIMIT = "[download] File is larger than max-filesize";
constexpr std::string_view SKIPPED_AS_LIVE = "does not pass filter (!is_live)";

// The command line of a run: the program, the options every run has, `task_options`, "--" and
// the page.
std::vector<std::string> command_line(const Settings& settings,
                                      const std::vector<std::string>& task_options,
                                      const std::string& page_url);
// The command line of a standby run: the program, the options every run has, `task_options`, and
// "--batch-file -": yt-dlp starts, then reads its addresses from standard input until it ends.
std::vector<std::string> standby_command_line(const Settings& settings,
                                              const std::vector<std::string>& task_options);
// The options of a page's run: its metadata as one JSON line, then the download into the working
// directory as "download.<ext>", with one progress line per report.
std::vector<std::string> download_options(const Settings& settings);
// The output caps and the stop flag of a run that may last `time_limit`.
subprocess::RunControl capped(const Settings& settings, std::chrono::milliseconds time_limit);
// Why a run failed: its own words, or the game's reason for ending it.
Failure run_failure(const subprocess::RunResult& run);
// The finished download in the directory, or "" when there is none.
std::string finished_download(const std::string& directory);
// The refusal of metadata whose chosen format is not fetched over HTTP(S).
std::optional<Failure> protocol_failure(const Metadata& metadata);

}  // namespace media_extractor::detail
