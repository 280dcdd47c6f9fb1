// What starts a load besides the address field: a file dropped on the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/fake_song_loader.h"

namespace {

class SongRequests : public GameWithFakeLoader {};

// A drop loads from the main menu (going to the address screen, where a load ends) or from the
// address screen, and is ignored elsewhere, during a fade and while a load runs.
TEST_F(SongRequests, ADroppedFileLoadsFromTheMainMenuOrTheAddressScreenOnly) {
    const std::string long_path = "/music/" + std::string(300, 'a') + ".flac";
    struct Row {
        const char* name;
        std::function<void(Game&)> arrange;
        std::string dropped;
        bool loads;
        MenuState menu_state;  // after the drop
        std::string field;     // the address field after the drop
    };
    const std::vector<Row> rows = {
        {"main menu", [](Game&) {}, "/music/song.flac", true, MenuState::UrlInput,
         "/music/song.flac"},
        {"address screen", [](Game& game) { game.menu->state = MenuState::UrlInput; },
         "/music/song.flac", true, MenuState::UrlInput, "/music/song.flac"},
        {"a path longer than the field takes",
         [](Game& game) { game.menu->state = MenuState::UrlInput; }, long_path, true,
         MenuState::UrlInput, "typed before"},
        {"a file address", [](Game&) {}, "file:///music/my%20song.flac", true, MenuState::UrlInput,
         "file:///music/my%20song.flac"},
        {"pilot select", [](Game& game) { game.menu->state = MenuState::CharacterSelect; },
         "/music/song.flac", false, MenuState::CharacterSelect, "typed before"},
        {"in flight",
         [](Game& game) {
             game.state = PlayState::Playing;
             game.menu->state = MenuState::Playing;
         },
         "/music/song.flac", false, MenuState::Playing, "typed before"},
        {"during a fade", [](Game& game) { game.menu->start_transition(MenuState::Credits); },
         "/music/song.flac", false, MenuState::MainMenu, "typed before"},
        {"while a load runs", [](Game& game) { game.loading = true; }, "/music/song.flac", false,
         MenuState::MainMenu, "typed before"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_over();
        game->menu->state = MenuState::MainMenu;
        game->menu->url_input.text = "typed before";
        row.arrange(*game);
        std::string dropped = row.dropped;
        SDL_Event drop{};
        drop.type = SDL_DROPFILE;
        drop.drop.file = dropped.data();
        {
            std::lock_guard guard(game->state_lock);
            game->handle_event(drop);
            EXPECT_EQ(game->menu->state, row.menu_state);
            EXPECT_EQ(game->menu->url_input.text, row.field);
        }
        game->wait_for_loading_task();
        game->loading = false;
        const std::string loaded =
            row.dropped.rfind("file:", 0) == 0 ? "/music/my song.flac" : row.dropped;
        EXPECT_EQ(fake->read_files,
                  row.loads ? std::vector<std::string>{loaded} : std::vector<std::string>{});
    }
}

}  // namespace
