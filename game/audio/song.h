// What a song is to the rest of the game: the descriptor of a resolved page (or the error that
// replaced it) and the obstacle patterns generated from it. Plain values, any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

// A number exactly as the extractor gave it: an integer stays an integer ("96", not "96.0").
struct ExtractorNumber {
    double value = 0;
    bool is_integer = false;
};

// A resolved song page.
struct SongDescriptor {
    std::optional<std::string> url;  // chosen audio address
    std::string title = "Unknown";
    ExtractorNumber duration{180, true};
    std::string uploader = "Unknown";
    std::optional<std::string> thumbnail;
    std::string extractor = "unknown";
};

struct ErrorRecord {
    std::string error;
};

using ResolveResult = std::variant<SongDescriptor, ErrorRecord>;

// One pre-generated spawn event of a level.
struct ObstaclePattern {
    double time_s = 0;
    int obs_type = 0;
    double x = 0;
    double size_mult = 1;
};
