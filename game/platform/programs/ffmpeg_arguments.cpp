// The shared opening of ffmpeg's command lines.
#include "platform/programs/ffmpeg_arguments.h"

#include <filesystem>
#include <system_error>

namespace ffmpeg_arguments {

// Builds the shared start of an ffmpeg command line and the "file:" form of local paths; the
// whitelist precedes "-i" because ffmpeg applies options to the file after them.
std::vector<std::string> reading(const std::string& program, const std::string& protocols,
                                 const std::string& input) {
    return {program,   "-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist",
            protocols, "-i",       input};
}

std::string file_address(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    // If absolute fails it returns an empty path, and the given path is used.
    return "file:" + (full.empty() ? path : full.string());
}

}  // namespace ffmpeg_arguments
