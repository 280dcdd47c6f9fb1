// Reading the profile's files with their bound, setting damaged ones aside, and writing each one
// whole through a temporary file whenever it changes.
#include "profile/profile.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "constants.h"
#include "platform/files/stored_file.h"

namespace {

// Loads the profile's three files once, in the constructor, then answers from memory and rewrites
// the matching file after a change. On the way in, read_object turns a file into a JSON object or
// nothing, and the from_json functions turn that object into values. On the way out, the to_json
// functions feed stored_text, and save writes the result. Memory changes before the write, so a
// failed write loses nothing during the run. An empty path means no file at all, both for reading
// and for writing.
constexpr const char* SETTINGS_FILE = "settings.json";
constexpr const char* BESTS_FILE = "bests.json";
constexpr const char* RECENT_FILE = "recent.json";
constexpr const char* VERSION_KEY = "version";
constexpr int FORMAT_VERSION = 1;
constexpr int JSON_INDENT = 2;

// Without the test for an empty folder the result would be "/bests.json", a file at the root of
// the file system.
std::string in_folder(const std::string& folder, const char* file) {
    return folder.empty() ? "" : folder + "/" + file;
}

// The file's JSON object; none when it is missing or damaged (then set aside, with a line).
std::optional<nlohmann::json> read_object(const std::string& path, const std::string& what,
                                          const Profile::ConsoleLine& console) {
    if (path.empty()) {
        return std::nullopt;
    }
    const stored_file::Reading reading = stored_file::read_bounded(path, Profile::MAX_FILE_BYTES);
    std::string problem;
    std::optional<nlohmann::json> parsed;
    switch (reading.status) {
        case stored_file::Reading::Status::missing:
            return std::nullopt;
        case stored_file::Reading::Status::too_large:
        case stored_file::Reading::Status::unreadable:
            problem = reading.error;
            break;
        case stored_file::Reading::Status::ok:
            // The last argument turns exceptions off: text that does not parse comes back as a
            // discarded value instead of throwing out of the constructor.
            parsed = nlohmann::json::parse(reading.text, nullptr, false);
            // A discarded value is not an object either, so this test comes first to name the more
            // exact problem.
            if (parsed->is_discarded()) {
                problem = reading.text.empty() ? "the file is empty" : "the file is not JSON";
            } else if (!parsed->is_object()) {
                problem = "the file holds no JSON object";
            } else {
                return parsed;
            }
            break;
    }
    std::string line =
        "The " + what + " file " + path + " is damaged (" + problem + "): using defaults";
    // An empty error means the rename worked. Either outcome joins the same line, so a damaged
    // file gives one console message.
    if (const std::string error = stored_file::set_aside(path); error.empty()) {
        line += "; the file is kept as " + path + ".bad";
    } else {
        line += "; " + error;
    }
    console(line);
    return std::nullopt;
}

// The object with its format version, as text; bytes that are not UTF-8 (a path can hold any)
// are replaced rather than failing the write.
std::string stored_text(nlohmann::json object) {
    // The parameter is a copy, so the caller's object stays without the version. The readers look
    // up their own keys by name and pass over this extra member.
    object[VERSION_KEY] = FORMAT_VERSION;
    return object.dump(JSON_INDENT, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The latest date any band of the song was played.
std::string last_played(const BandBests& bands) {
    // Comparing text is enough because "YYYY-MM-DD" sorts by calendar: "2024-09-30" is less than
    // "2024-10-01". Only kept bests have a date here, and a song without one gives "", which sorts
    // before all others.
    std::string latest;
    for (const std::optional<BestScore>& best : bands) {
        if (best && best->date > latest) {
            latest = best->date;
        }
    }
    return latest;
}

}  // namespace

Profile::Profile(std::string config_folder, std::string state_folder, ConsoleLine console)
    : config_folder_(std::move(config_folder)),
      state_folder_(std::move(state_folder)),
      console_(console ? std::move(console)
                       : [](const std::string& line) { std::cout << line << std::endl; }) {
    // The folders and the console line are initialised by now, as read_object needs them. Each
    // file is read on its own, so a damaged one leaves the other two in use.
    if (const auto stored = read_object(settings_path(), "settings", console_)) {
        settings_ = settings_from_json(*stored);
    }
    if (const auto stored = read_object(bests_path(), "bests", console_)) {
        bests_ = bests_from_json(*stored);
    }
    if (const auto stored = read_object(recent_path(), "recent songs", console_)) {
        recent_ = recent_from_json(*stored);
    }
}

std::string Profile::settings_path() const {
    return in_folder(config_folder_, SETTINGS_FILE);
}

std::string Profile::bests_path() const {
    return in_folder(state_folder_, BESTS_FILE);
}

std::string Profile::recent_path() const {
    return in_folder(state_folder_, RECENT_FILE);
}

void Profile::change_settings(const Settings& settings) {
    if (settings == settings_) {
        return;
    }
    settings_ = settings;
    save(settings_path(), "settings", stored_text(settings_to_json(settings_)));
}

BandBests Profile::bests_of(const std::string& song_id) const {
    // A lookup with find adds no entry for an unknown song, which gets an array of empty bands.
    const auto found = bests_.find(song_id);
    return found == bests_.end() ? BandBests{} : found->second;
}

bool Profile::offer_score(const std::string& song_id, int band, const BestScore& run) {
    // This has to come before the indexing below, which would add an entry for an empty id and
    // reach outside the array for a bad band.
    if (song_id.empty() || band < 0 || band >= BAND_COUNT || run.score <= 0) {
        return false;
    }
    // Adds the song when it is new. Its band is then empty, so the next test cannot reject the run
    // and leave a song without bests behind.
    std::optional<BestScore>& best = bests_[song_id][band];
    // A tie keeps the older run: with 500 stored, another 500 changes nothing and 501 replaces it.
    if (best && best->score >= run.score) {
        return false;
    }
    best = run;
    // One new song takes a full map from 2000 to 2001 entries, so a single pass is usual. Among
    // equally old songs the lowest id goes. The reference `best` may point into the erased entry,
    // so it must not be used from here on.
    while (bests_.size() > MAX_SONGS_WITH_BESTS) {
        const auto oldest = std::min_element(bests_.begin(), bests_.end(), [](auto& a, auto& b) {
            return last_played(a.second) < last_played(b.second);
        });
        bests_.erase(oldest);
    }
    save(bests_path(), "bests", stored_text(bests_to_json(bests_)));
    return true;
}

void Profile::remember_song(const RecentSong& song) {
    // Either match removes an entry: the same song from another place, or the same place holding
    // another song. Empty ids are not compared, or songs without an id would push each other out.
    std::erase_if(recent_, [&song](const RecentSong& entry) {
        return (!song.song_id.empty() && entry.song_id == song.song_id) ||
               (entry.source.kind == song.source.kind && entry.source.where == song.source.where);
    });
    recent_.insert(recent_.begin(), song);
    // With ten entries, loading a listed song again removes one and adds one, so nothing is cut; a
    // new song makes eleven and the last, oldest one goes.
    if (recent_.size() > MAX_RECENT_SONGS) {
        recent_.resize(MAX_RECENT_SONGS);
    }
    save(recent_path(), "recent songs", stored_text(recent_to_json(recent_)));
}

void Profile::save(const std::string& path, const std::string& what, const std::string& text) {
    if (path.empty()) {
        return;
    }
    // A failure is reported and not retried, but the next change writes the whole state again and
    // so includes what was missed.
    if (const std::string error = stored_file::write_atomically(path, text); !error.empty()) {
        console_("Cannot save the " + what + " (" + error + "); the game goes on without it");
    }
}
