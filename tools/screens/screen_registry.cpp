// The registry of the screens tool's screens.
#include "screen_registry.h"

#include <utility>

namespace {

// Built on first use: screens register from static initialisers in other files, whose order
// against this file's statics is unspecified.
std::map<std::string, ScreenEntry>& screen_table() {
    static std::map<std::string, ScreenEntry> table;
    return table;
}

}  // namespace

bool register_screen(const std::string& name, const std::string& description,
                     std::function<void(Game&)> setup) {
    screen_table()[name] = ScreenEntry{description, std::move(setup)};
    return true;
}

const std::map<std::string, ScreenEntry>& registered_screens() {
    return screen_table();
}
