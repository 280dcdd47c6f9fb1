// The extractor's metadata step from arbitrary text: whatever yt-dlp (or something posing as it)
// prints, parsing gives metadata or an error, never a crash; and the failure text taken from its
// error output is always produced.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/media_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const media_extractor::ResolveOutcome outcome = media_extractor::parse_metadata(text);
    if (!outcome.metadata && outcome.error.empty()) {
        std::fprintf(stderr, "a failed parse gave no error text\n");
        std::abort();
    }
    const int exit_code = size > 0 ? static_cast<std::int8_t>(data[0]) : 1;
    const std::string failure = media_extractor::failure_text(text, exit_code);
    if (failure.empty()) {
        std::fprintf(stderr, "a failed run gave no failure text\n");
        std::abort();
    }
    return 0;
}
