// The opening of every ffmpeg command line the game builds: no reading of the terminal, errors
// only, the protocols it may open, and the input after "-i", so an input that starts with "-" is
// never an option.
#pragma once

#include <string>
#include <vector>

namespace ffmpeg_arguments {

// Protocols for local files only, and for web addresses (TLS and the layers under HTTP; no
// "file", so a remote playlist cannot name a local file).
inline constexpr const char* LOCAL_FILES = "file";
// The standard input only ("pipe:0"), for bytes the game feeds.
inline constexpr const char* STANDARD_INPUT = "pipe";
inline constexpr const char* WEB = "http,https,tcp,tls,crypto";

// `program` and the options above, ending with "-i" and `input`.
std::vector<std::string> reading(const std::string& program, const std::string& protocols,
                                 const std::string& input);

// A local path as ffmpeg must read it: "file:" and the absolute path, so a name with a colon is
// never a protocol.
std::string file_address(const std::string& path);

}  // namespace ffmpeg_arguments
