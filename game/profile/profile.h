// The player's profile: settings, bests and recent songs, read at start-up and written back
// whenever one changes. Settings live in "<config folder>/settings.json", bests and recent songs
// in "<state folder>/bests.json" and "<state folder>/recent.json".
//
// A missing file gives defaults. A file that is too large, unreadable or not the JSON expected
// gives defaults, a console line, and is renamed to "NAME.bad" so the next write does not
// overwrite it. A write that fails (an unwritable folder, a full disk) gives a console line and
// the game goes on with what it holds in memory. Frame loop only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "profile/records.h"
#include "profile/settings.h"

class Profile {
  public:
    using ConsoleLine = std::function<void(const std::string&)>;

    // The folders as xdg_folders gives them ("" keeps everything in memory only); reads all three
    // files. Console lines go to standard output unless `console` is given.
    Profile(std::string config_folder, std::string state_folder, ConsoleLine console = {});

    const Settings& settings() const { return settings_; }
    // Keeps and stores new settings (nothing when they are unchanged).
    void change_settings(const Settings& settings);

    // The song's bests, one per band (none where no run counted yet).
    BandBests bests_of(const std::string& song_id) const;
    // A finished run's score: kept and stored when it beats the band's best (or is the first
    // above 0). True when it did.
    bool offer_score(const std::string& song_id, int band, const BestScore& run);

    // The songs loaded last, newest first.
    const std::vector<RecentSong>& recent_songs() const { return recent_; }
    // Puts a loaded song first, dropping an older entry of the same song or address, and keeps
    // the list to its length.
    void remember_song(const RecentSong& song);

    std::string settings_path() const;
    std::string bests_path() const;
    std::string recent_path() const;

    // Largest file read back; a larger one counts as damaged.
    static constexpr std::size_t MAX_FILE_BYTES = 1024 * 1024;

  private:
    void save(const std::string& path, const std::string& what, const std::string& text);

    std::string config_folder_;
    std::string state_folder_;
    ConsoleLine console_;
    Settings settings_;
    SongBests bests_;
    std::vector<RecentSong> recent_;
};
