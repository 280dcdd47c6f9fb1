// The stored forms of the bests and the recent songs. What is read back came from a file anyone
// could have edited: every member is checked, and its texts pass the display filter again.
#include <cmath>
#include <nlohmann/json.hpp>

#include "audio/song_identity.h"
#include "constants.h"
#include "platform/text/unicode.h"
#include "profile/records.h"

namespace {

// Turns bests and recent songs into JSON and back. Reading works entry by entry: best_from and
// recent_from return nothing for an entry they reject, and the loops skip it and go on, so one bad
// entry does not cost the rest. Members that say what an entry is or where it loads from must be
// valid, while descriptive ones fall back to a default. Both forms wrap their songs in an outer
// object, which leaves room for the version member added before writing.
constexpr const char* SONGS_KEY = "songs";
// The longest address or path a recent entry keeps; longer or unprintable ones are dropped
// rather than altered, since an altered address would load something else.
constexpr std::size_t MAX_ADDRESS_CODE_POINTS = 4096;
// One day, 86400 seconds; recent_from lowers longer lengths to it.
constexpr double MAX_SONG_SECONDS_KEPT = 24 * 3600;

// A missing member and one of the wrong type give the same empty result, so callers choose the
// default with value_or.
std::optional<std::string> text_member(const nlohmann::json& entry, const char* key) {
    const auto member = entry.find(key);
    if (member == entry.end() || !member->is_string()) {
        return std::nullopt;
    }
    return unicode::for_display(member->get<std::string>());
}

// The band goes out through the reference and is written only once the whole entry has passed its
// checks.
std::optional<BestScore> best_from(const nlohmann::json& entry, int& band) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto band_member = entry.find("band");
    const auto score_member = entry.find("score");
    // Only JSON integers count here: 3.0 is a floating-point number and is rejected like a string.
    if (band_member == entry.end() || !band_member->is_number_integer() ||
        score_member == entry.end() || !score_member->is_number_integer()) {
        return std::nullopt;
    }
    // The wide type lets the range be checked before narrowing: 3000000000 is refused instead of
    // wrapping to a negative int. An unsigned value too large even for long long turns negative
    // and fails the lower bound.
    const auto stored_band = band_member->get<long long>();
    const auto score = score_member->get<long long>();
    if (stored_band < 0 || stored_band >= BAND_COUNT || score < 0 ||
        score > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    band = static_cast<int>(stored_band);
    // A missing craft or date becomes empty text, so the score itself survives.
    return BestScore{static_cast<int>(score), text_member(entry, "craft").value_or(""),
                     text_member(entry, "date").value_or("")};
}

std::optional<RecentSong> recent_from(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto address = entry.find("address");
    const auto kind = entry.find("kind");
    if (address == entry.end() || !address->is_string() || kind == entry.end() ||
        !kind->is_string()) {
        return std::nullopt;
    }
    const std::string where = address->get<std::string>();
    if (where.empty() || !unicode::all_printable(where) ||
        unicode::length(where) > MAX_ADDRESS_CODE_POINTS) {
        return std::nullopt;
    }
    RecentSong song;
    // The kind must match exactly. An unknown one drops the entry, since the address could not be
    // loaded without knowing what it is.
    if (kind->get<std::string>() == "file") {
        song.source = {SongSource::Kind::File, where};
    } else if (kind->get<std::string>() == "page") {
        song.source = {SongSource::Kind::Page, where};
    } else {
        return std::nullopt;
    }
    song.title = text_member(entry, "title").value_or("Unknown");
    song.artist = text_member(entry, "artist").value_or("");
    // The order of the tests matters, because get<double> throws on a value that is not a number.
    // The clamp turns -5 into 0 and 90000 into 86400; a missing length stays 0.
    if (const auto seconds = entry.find("seconds");
        seconds != entry.end() && seconds->is_number() && std::isfinite(seconds->get<double>())) {
        song.seconds = std::clamp(seconds->get<double>(), 0.0, MAX_SONG_SECONDS_KEPT);
    }
    // A bad id does not drop the entry, which can still be loaded from its address. It stays
    // empty, and remember_song then matches the entry by its source alone.
    if (const auto id = text_member(entry, "song"); id && song_id_from_text(*id)) {
        song.song_id = *id;
    }
    return song;
}

}  // namespace

nlohmann::json bests_to_json(const SongBests& bests) {
    // An explicit object, so that having no bests is stored as {} and not as null.
    nlohmann::json songs = nlohmann::json::object();
    for (const auto& [song_id, bands] : bests) {
        nlohmann::json entries = nlohmann::json::array();
        for (int band = 0; band < BAND_COUNT; ++band) {
            // Empty bands are left out, so a position in the array says nothing about the band and
            // each entry carries its number: bests in bands 0 and 3 give two entries.
            if (const std::optional<BestScore>& best = bands[band]) {
                entries.push_back({{"band", band},
                                   {"score", best->score},
                                   {"craft", best->craft},
                                   {"date", best->date}});
            }
        }
        songs[song_id] = std::move(entries);
    }
    // The double braces make an object with one member; a single pair of braces would make a
    // two-element array.
    return {{SONGS_KEY, std::move(songs)}};
}

SongBests bests_from_json(const nlohmann::json& stored) {
    SongBests bests;
    if (!stored.is_object()) {
        return bests;
    }
    const auto songs = stored.find(SONGS_KEY);
    if (songs == stored.end() || !songs->is_object()) {
        return bests;
    }
    for (const auto& [song_id, entries] : songs->items()) {
        if (!song_id_from_text(song_id) || !entries.is_array()) {
            continue;
        }
        BandBests bands;
        for (const nlohmann::json& entry : entries) {
            int band = 0;
            if (std::optional<BestScore> best = best_from(entry, band)) {
                // When two entries name the same band, the later one stands.
                bands[band] = std::move(best);
            }
        }
        // A song whose entries were all rejected gets no place in the map and does not count
        // towards the limit below.
        if (std::any_of(bands.begin(), bands.end(), [](const auto& b) { return b.has_value(); })) {
            bests[song_id] = bands;
        }
        // Tested after each song, so the map stops at exactly the limit and the remaining songs
        // are not looked at.
        if (bests.size() >= MAX_SONGS_WITH_BESTS) {
            break;
        }
    }
    return bests;
}

nlohmann::json recent_to_json(const std::vector<RecentSong>& recent) {
    nlohmann::json songs = nlohmann::json::array();
    // The list's order is kept in the array, and it is the only record of which song is newest.
    for (const RecentSong& song : recent) {
        songs.push_back({{"title", song.title},
                         {"artist", song.artist},
                         {"kind", song.source.kind == SongSource::Kind::File ? "file" : "page"},
                         {"address", song.source.where},
                         {"seconds", song.seconds},
                         {"song", song.song_id}});
    }
    return {{SONGS_KEY, std::move(songs)}};
}

std::vector<RecentSong> recent_from_json(const nlohmann::json& stored) {
    std::vector<RecentSong> recent;
    if (!stored.is_object()) {
        return recent;
    }
    const auto songs = stored.find(SONGS_KEY);
    if (songs == stored.end() || !songs->is_array()) {
        return recent;
    }
    for (const nlohmann::json& entry : *songs) {
        // Counts accepted entries, so bad ones take no place. The newest come first, so what the
        // limit cuts off is the oldest.
        if (recent.size() >= MAX_RECENT_SONGS) {
            break;
        }
        if (std::optional<RecentSong> song = recent_from(entry)) {
            recent.push_back(std::move(*song));
        }
    }
    return recent;
}
