// What starts a song load: the address field's text, read as a song page's address or as a file
// on this computer, and a file dropped on the window.
#include "platform/files/file_address.h"
#include "shell/game.h"

void Game::load_song_from_url(const std::string& url) {
    if (loading) {
        return;
    }
    const file_address::Reading reading = file_address::read(url, file_address::home_directory());
    switch (reading.kind) {
        case file_address::Kind::page:
            load_song({SongSource::Kind::Page, url});
            return;
        case file_address::Kind::file:
            load_song({SongSource::Kind::File, reading.path});
            return;
        case file_address::Kind::invalid:
            break;
    }
    loading_message = "Error: " + reading.problem;
    menu->show_load_error(loading_message);
}

void Game::load_dropped_file(const std::string& path) {
    const bool on_a_loading_screen =
        menu->state == MenuState::MainMenu || menu->state == MenuState::UrlInput;
    if (loading || state != PlayState::Menu || !on_a_loading_screen || menu->transitioning) {
        return;
    }
    // The address screen is where a load shows its failure and moves on to pilot select; a drop
    // on the main menu goes there at once, under the loading overlay.
    menu->show_dropped_file(path);
    // SDL hands over a path; a desktop that drops a file:// address gets the same file.
    const file_address::Reading reading = file_address::read(path, "");
    load_song(
        {SongSource::Kind::File, reading.kind == file_address::Kind::file ? reading.path : path});
}
