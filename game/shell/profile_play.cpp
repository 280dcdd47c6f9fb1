// What the game remembers, as play meets it: the settings applied, the level clock's offset,
// bests kept at the end of a run, the loaded song's bests on the level select, and the recent
// songs on the address screen, loaded again from there.
#include <ctime>
#include <filesystem>
#include <string>

#include "audio/audio_engine.h"
#include "audio/song_identity.h"
#include "platform/text/unicode.h"
#include "shell/game.h"

namespace {

constexpr double MS_PER_SECOND = 1000;
constexpr double SECONDS_PER_MINUTE = 60;
// A row of the recent list holds about this many characters at its size; longer names are cut.
constexpr std::size_t RECENT_NAME_CODE_POINTS = 44;

// Today as "YYYY-MM-DD", in the player's time zone.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// "Night Drive — Neon Coast  3:34": what a row of the recent list says.
std::string recent_line(const RecentSong& song) {
    std::string name = song.title;
    if (!song.artist.empty()) {
        name += " \u2014 " + song.artist;
    }
    std::string line = unicode::for_display(name, RECENT_NAME_CODE_POINTS);
    const auto seconds = static_cast<long long>(song.seconds);
    const long long minutes = seconds / static_cast<long long>(SECONDS_PER_MINUTE);
    const long long rest = seconds % static_cast<long long>(SECONDS_PER_MINUTE);
    line += "  " + std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
    return line;
}

}  // namespace

void Game::_change_settings(const Settings& settings) {
    profile->change_settings(settings);
    menu->settings = settings;
    audio->set_music_volume(settings.music_volume_percent / 100.0);
    if (view && view->full_screen() != settings.full_screen) {
        view->set_full_screen(settings.full_screen);
    }
    tunnel.calm = settings.calm_visuals;
    if (settings.calm_visuals) {
        camera_shake = 0;
    }
}

double Game::_level_clock(double position) const {
    return position - profile->settings().audio_offset_ms / MS_PER_SECOND;
}

void Game::_record_run(int score) {
    if (level_no_fail || level_song_id.empty()) {
        menu->new_bests[current_band] = false;
        return;
    }
    const BestScore run{score, std::string(CHARACTERS[menu->selected_character].name), today()};
    menu->new_bests[current_band] = profile->offer_score(level_song_id, current_band, run);
    if (level_song_id == song_id) {
        _show_song_bests();
    }
}

void Game::_show_song_bests() {
    const BandBests bests = profile->bests_of(song_id);
    for (int band = 0; band < BAND_COUNT; ++band) {
        menu->best_scores[band] =
            bests[band] ? std::optional<int>(bests[band]->score) : std::optional<int>();
    }
}

void Game::_show_recent_songs() {
    std::vector<std::string> lines;
    for (const RecentSong& song : profile->recent_songs()) {
        lines.push_back(recent_line(song));
    }
    menu->set_recent_songs(lines);
}

void Game::_remember_loaded_song() {
    if (!song_to_remember) {
        return;
    }
    profile->remember_song(*song_to_remember);
    song_to_remember.reset();
    _show_recent_songs();
    _show_song_bests();
}

void Game::load_recent_song(int index) {
    const std::vector<RecentSong>& recent = profile->recent_songs();
    if (loading || index < 0 || static_cast<std::size_t>(index) >= recent.size()) {
        return;
    }
    const SongSource source = recent[static_cast<std::size_t>(index)].source;
    menu->url_input.text = source.where;
    std::error_code error;
    if (source.kind == SongSource::Kind::File && !std::filesystem::exists(source.where, error)) {
        loading_message = "Error: This recent song's file no longer exists: " + source.where;
        menu->load_error = loading_message;
        menu->load_notice.clear();
        return;
    }
    menu->load_error.clear();
    menu->load_notice.clear();
    load_song(source);
}
