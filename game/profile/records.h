// What the game remembers of the songs played: the best score of each song and band, and the
// songs loaded last. Plain values; the JSON forms are in records_json.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "audio/song.h"

// One band's best run.
struct BestScore {
    int score = 0;
    std::string craft;  // the craft's name
    std::string date;   // the local date of the run, "YYYY-MM-DD"
    bool operator==(const BestScore&) const = default;
};

// The bests of every song, by song id (16 hex digits, song_identity.h), one per band.
using BandBests = std::array<std::optional<BestScore>, 4>;
using SongBests = std::map<std::string, BandBests>;

// A song loaded before, to be loaded again from where it came.
struct RecentSong {
    std::string title;
    std::string artist;
    SongSource source;  // the page's address or the file's path
    double seconds = 0;
    std::string song_id;
    bool operator==(const RecentSong& other) const {
        return title == other.title && artist == other.artist && source.kind == other.source.kind &&
               source.where == other.source.where && seconds == other.seconds &&
               song_id == other.song_id;
    }
};

// At most this many songs have bests kept; beyond it the song played longest ago goes.
constexpr std::size_t MAX_SONGS_WITH_BESTS = 2000;
// The recent list's length.
constexpr std::size_t MAX_RECENT_SONGS = 10;

// {"songs": {"<song id>": [{"band": 0, "score": 12340, "craft": "...", "date": "..."}, ...]}}
nlohmann::json bests_to_json(const SongBests& bests);
// Entries with a bad song id, band, score or type are left out; texts pass the display filter.
SongBests bests_from_json(const nlohmann::json& stored);

// {"songs": [{"title": "...", "artist": "...", "kind": "page" | "file", "address": "...",
// "seconds": 215.3, "song": "<song id>"}, ...]}, newest first.
nlohmann::json recent_to_json(const std::vector<RecentSong>& recent);
// At most MAX_RECENT_SONGS entries; bad ones are left out; texts pass the display filter.
std::vector<RecentSong> recent_from_json(const nlohmann::json& stored);
