// What the game reads from yt-dlp and ffprobe, from arbitrary text: whatever yt-dlp (or something
// posing as it) prints, parsing gives metadata or an error, never a crash; the failure text taken
// from its error output is always produced and sorted; a progress line is read or refused, never
// misread into a negative count; a version is read or refused. ffprobe's JSON of a file's tags
// gives tags with a length that is a finite number from 0 on, or says the file holds no audio.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <cmath>

#include "platform/programs/audio_probe.h"
#include "platform/programs/media_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(text);
    if (!outcome.metadata && outcome.failure.text.empty()) {
        std::fprintf(stderr, "a failed parse gave no error text\n");
        std::abort();
    }
    const int exit_code = size > 0 ? static_cast<std::int8_t>(data[0]) : 1;
    const std::string failure = media_extractor::failure_text(text, exit_code);
    if (failure.empty()) {
        std::fprintf(stderr, "a failed run gave no failure text\n");
        std::abort();
    }
    media_extractor::classify_failure(failure);
    if (const auto progress = media_extractor::parse_progress_line(text)) {
        if (progress->downloaded < 0 || (progress->total && *progress->total < 0)) {
            std::fprintf(stderr, "a progress line gave a negative count\n");
            std::abort();
        }
    }
    media_extractor::parse_release(text);
    const audio_probe::Outcome probed = audio_probe::parse_output(text);
    if (probed.tags ? probed.tags->seconds &&
                          !(std::isfinite(*probed.tags->seconds) && *probed.tags->seconds >= 0)
                    : probed.failure.kind != audio_probe::FailureKind::no_audio) {
        std::fprintf(stderr, "a file's probe gave an unusable length or no reason\n");
        std::abort();
    }
    return 0;
}
