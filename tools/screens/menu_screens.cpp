// Screens of the menus: every menu screen in a typical state, with the clock fixed so the
// twinkling stars and the band meters come out the same on every run.
#include <memory>

#include "screen_registry.h"
#include "shell/game.h"

namespace {

// Any constant would do, as long as every run draws with the same one.
constexpr std::uint64_t FIXED_TICKS_MS = 1000;

// Puts the menu straight into a state without the steps a player takes to get there, so each
// caller must fill in whatever else its screen shows.
void show_menu(Game& game, MenuState state) {
    game.menu->ticks_ms = [] { return FIXED_TICKS_MS; };
    game.menu->state = state;
}

// A song as it stands after a successful load, filled in by hand. The address screen and the level
// selects share it.
SongDescriptor resolved_song() {
    SongDescriptor song;
    song.url = "http://127.0.0.1/night_drive.m4a";
    song.title = "Night Drive (Extended Mix)";
    song.uploader = "Neon Coast";
    song.duration = {213.5, false};
    song.extractor = "generic";
    return song;
}

// The typed address differs from the url of the resolved song, so the screen shows a loaded song
// while another address is being typed. This is the one address screen here that makes the input
// active.
void show_url_input_with_song(Game& game) {
    show_menu(game, MenuState::UrlInput);
    game.menu->audio_info = resolved_song();
    game.menu->url_input.text = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    game.menu->url_input.active = true;
}

// Sets an error and no notice. The message repeats the typed address, so the two strings must be
// changed together.
void show_url_input_after_failure(Game& game) {
    show_menu(game, MenuState::UrlInput);
    game.menu->url_input.text = "https://example.com/not-a-song";
    game.menu->load_error = "Error: Unsupported URL: https://example.com/not-a-song";
}

// A cancelled load is no failure: it leaves a notice and no error.
void show_url_input_after_cancel(Game& game) {
    show_menu(game, MenuState::UrlInput);
    game.menu->url_input.text = "https://soundcloud.com/neon-coast/night-drive";
    game.menu->load_notice = "Loading cancelled";
}

// A failure with a hint under it: an old extractor and YouTube.
void show_url_input_after_failure_with_hint(Game& game) {
    show_menu(game, MenuState::UrlInput);
    game.menu->url_input.text = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    game.menu->load_error = "Error: The server refused the song (HTTP 403 Forbidden)";
    // Here the error and the notice are both set, and the notice is long, so the screen has to
    // find room for the two together.
    game.menu->load_notice =
        "This yt-dlp (2023.03.04) is too old for YouTube. Debian 12: sudo apt install -t "
        "bookworm-backports yt-dlp; elsewhere: pipx install yt-dlp";
}

// A file of the player's loaded before, and a typed path that names a text file.
void show_url_input_after_file_failure(Game& game) {
    show_menu(game, MenuState::UrlInput);
    SongDescriptor file;
    file.title = "night drive (demo take 3)";
    file.uploader = "Local file";
    file.duration = {214, true};
    file.extractor = "file";
    // The song loaded before stays in place beside the error of the failed path, so both show in
    // one picture.
    game.menu->audio_info = file;
    game.menu->url_input.text = "~/Music/setlist.txt";
    // The message gives the full path where the input keeps the typed "~", so the two differ
    // although they name the same file.
    game.menu->load_error =
        "Error: Not an audio file ffmpeg can read: /home/player/Music/setlist.txt";
}

void show_character_select_after_first_level(Game& game) {
    show_menu(game, MenuState::CharacterSelect);
    // Counts from 0, so 4 is the fifth craft. The ship below is built from the same index, so that
    // the choice and the preview agree.
    game.menu->selected_character = 4;
    // Only the menu gets this ship; game.player is left alone, as no level is started.
    game.menu->set_player(std::make_shared<PlayerShip>(CHARACTERS[4]));
}

void show_level_select(Game& game) {
    show_menu(game, MenuState::LevelSelect);
    game.menu->audio_info = resolved_song();
    // The chosen band 1 is uncleared between two cleared ones, so the picture holds cleared,
    // chosen and untouched bands side by side.
    game.menu->completed_levels = {0, 2};
    game.menu->current_level = 1;
}

// The level select reached with a controller: D-pad Up from START LEVEL focuses a band button,
// whose focus ring lies just outside it.
void show_level_select_with_pad_focus(Game& game) {
    // The level select must be in place before the press is sent, since the press is meant to move
    // the focus on that screen.
    show_level_select(game);
    // The braces zero the event, so the fields not set below hold 0 and not leftover memory.
    SDL_Event up{};
    up.type = SDL_CONTROLLERBUTTONDOWN;
    up.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;
    up.cbutton.state = SDL_PRESSED;
    // The press goes through the menu's own event handling, so the picture shows the focus as the
    // menu itself moves it.
    game.menu->handle_event(up);
}

// A player who has played a few songs: ten recent ones, the first a file of their own.
void show_url_input_with_recent_songs(Game& game) {
    show_menu(game, MenuState::UrlInput);
    // Each row is a title and an uploader. The seventh is overlong in both, to show what the list
    // does with text wider than its row.
    const char* titles[][2] = {
        {"Night Drive (Extended Mix)", "Neon Coast"},
        {"demo take 3", "Local file"},
        {"Glass Harbour", "The Lanterns"},
        {"Sunday Static", "Mira Vale"},
        {"Orbit Lullaby", "Kestrel & The Moth"},
        {"Paper Tigers", "Low Tide Club"},
        {"A Very Long Title That Goes On And On Past Its Row", "Somebody With A Long Name"},
        {"Cold Open", "Nightjar"},
        {"Brass Comet", "Halcyon Radio"},
        {"Last Bus Home", "The Quiet Fours"}};
    // Counts down so that row 0 is remembered last and is the most recent song. The file, row 1,
    // is then the second most recent. The 9 goes with the ten rows above.
    for (int i = 9; i >= 0; --i) {
        // Row 1 is the one whose uploader reads "Local file", so its source has to be a file as
        // well; the others get a page address made distinct by i.
        const SongSource source =
            i == 1 ? SongSource{SongSource::Kind::File, "/home/player/Music/demo take 3.flac"}
                   : SongSource{SongSource::Kind::Page,
                                "https://soundcloud.com/artist/track-" + std::to_string(i)};
        // The numbers differ from song to song, from 95 for row 0 to 374 for row 9. Adding 10 to i
        // keeps the ending of the last string at two digits, so the ten strings are distinct and
        // equally long.
        game.profile->remember_song({titles[i][0], titles[i][1], source, 95.0 + 31 * i,
                                     "00000000000000" + std::to_string(10 + i)});
    }
    // Comes after the loop, when the profile holds all ten songs.
    game._show_recent_songs();
}

void show_options(Game& game) {
    show_menu(game, MenuState::Options);
    // Starts from the defaults and replaces the menu's settings as a whole. What is not set here,
    // such as the no-fail that the screen's description calls off, rests on those defaults.
    Settings settings;
    settings.music_volume_percent = 80;
    settings.audio_offset_ms = 120;
    settings.difficulty = Difficulty::Steady;
    settings.calm_visuals = true;
    game.menu->settings = settings;
}

// The options screen reached with a controller, the offset's ">" focused.
void show_options_with_pad_focus(Game& game) {
    show_options(game);
    // The order matters: down first leaves the row where the focus starts, then right moves along
    // the new row. Only presses are sent, no releases.
    for (const Uint8 button : {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}) {
        SDL_Event press{};
        press.type = SDL_CONTROLLERBUTTONDOWN;
        press.cbutton.button = button;
        press.cbutton.state = SDL_PRESSED;
        game.menu->handle_event(press);
    }
}

void show_level_select_with_bests(Game& game) {
    show_level_select(game);
    // Overwrites the {0, 2} that show_level_select has just set, so this must come after that
    // call. Band 3 is not cleared and so has no best.
    game.menu->completed_levels = {0, 1, 2};
    game.menu->best_scores = {12340, 8075, 23990, std::nullopt};
}

void show_results_with_new_bests(Game& game) {
    show_menu(game, MenuState::Results);
    game.menu->selected_character = 2;
    game.menu->scores = {12500, 5400, 1320, 0};
    game.menu->completed_levels = {0, 1, 2, 3};
    // The bests already include this run: bands 0 and 2 equal their scores and are flagged as new
    // below, while band 1 scored 5400 against a standing 8075. The three lists are set by hand and
    // must be kept in agreement.
    game.menu->best_scores = {12500, 8075, 1320, std::nullopt};
    game.menu->new_bests = {true, false, true, false};
}

// Sets no bests and no flags for new ones, so the plain scores are seen without them.
void show_results(Game& game) {
    show_menu(game, MenuState::Results);
    game.menu->selected_character = 2;
    game.menu->scores = {2500, 5400, 1320, 0};
    game.menu->completed_levels = {0, 1, 2, 3};
}

// The pause screen over a band-1 level with a few obstacles in flight.
void show_paused(Game& game) {
    // The game and the menu share this one ship, and both have it before the level starts.
    game.player = std::make_shared<PlayerShip>(CHARACTERS[1]);
    game.menu->set_player(game.player);
    game.start_level(1);
    const double depths[] = {1600, 900, 400};
    const int types[] = {OBSTACLE_PILLAR, OBSTACLE_BAR, OBSTACLE_PILLAR};
    for (int i = 0; i < 3; ++i) {
        // From left to right the obstacles stand at x -120, 0 and 120 and come nearer, at depths
        // 1600, 900 and 400. They are added after start_level, so that its setting up of the level
        // cannot disturb them.
        Obstacle obstacle(types[i], -120 + 120 * i, 0, 1.0, FREQ_COLORS[1]);
        obstacle.z = depths[i];
        game.obstacles.push_back(obstacle);
    }
    // The game and the menu each keep a state of their own, and both must say paused. The layout
    // check goes by the game's state, so it runs its contrast tests on this screen too.
    game.state = PlayState::Paused;
    show_menu(game, MenuState::Paused);
}

// The values are of no interest: filling the array calls register_screen for each entry during
// static initialisation, before main looks a screen up. A new screen needs an entry here, and its
// name is what the command line takes.
const bool registered[] = {
    register_screen("main_menu", "the main menu",
                    [](Game& game) { show_menu(game, MenuState::MainMenu); }),
    register_screen("url_input", "the song address screen, empty, nothing loaded yet",
                    [](Game& game) { show_menu(game, MenuState::UrlInput); }),
    register_screen("url_input_loaded",
                    "the song address screen with a typed address and a resolved song",
                    show_url_input_with_song),
    register_screen("url_input_failed", "the song address screen after a failed load",
                    show_url_input_after_failure),
    register_screen("url_input_cancelled", "the song address screen after a cancelled load",
                    show_url_input_after_cancel),
    register_screen("url_input_failed_hint",
                    "the song address screen after a YouTube failure with an old yt-dlp",
                    show_url_input_after_failure_with_hint),
    register_screen("url_input_file_failed",
                    "the song address screen with a file loaded and a typed path to a text file",
                    show_url_input_after_file_failure),
    register_screen("credits", "the credits",
                    [](Game& game) { show_menu(game, MenuState::Credits); }),
    register_screen("character_select", "pilot select before any level: solid craft preview",
                    [](Game& game) { show_menu(game, MenuState::CharacterSelect); }),
    register_screen("character_select_after_play",
                    "pilot select once a ship exists: glow-only preview of the fifth craft",
                    show_character_select_after_first_level),
    register_screen("level_select",
                    "level select with a song, bands 0 and 2 cleared, band 1 chosen",
                    show_level_select),
    register_screen("level_select_pad_focus",
                    "the level select with a band button focused by a controller",
                    show_level_select_with_pad_focus),
    register_screen("results", "the results with four band scores", show_results),
    register_screen("results_new_bests",
                    "the results with two new bests and the bests beside the other scores",
                    show_results_with_new_bests),
    register_screen("url_input_recent", "the song address screen with ten recent songs",
                    show_url_input_with_recent_songs),
    register_screen("options",
                    "the options screen: 80 %, +120 ms, Steady, no-fail off, calm visuals on",
                    show_options),
    register_screen("options_pad_focus",
                    "the options screen with the offset's \">\" focused by a controller",
                    show_options_with_pad_focus),
    register_screen("level_select_bests",
                    "the level select with three bands cleared, each with its best below",
                    show_level_select_with_bests),
    register_screen("paused", "the pause screen over a band-1 level", show_paused),
};

}  // namespace
