// Screens of the screens tool: each one puts a freshly built Game into a named state; the tool
// then draws one frame with the game's own draw() and saves the frame as a PNG.
// Subsystems register their screens from their own tools/screens/*.cpp file:
//     static const bool registered = register_screen("play_empty", "...", [](Game& game) {...});
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

class Game;

struct ScreenEntry {
    std::string description;
    std::function<void(Game&)> setup;
};

// Adds a screen; returns true so it can initialise a static.
bool register_screen(const std::string& name, const std::string& description,
                     std::function<void(Game&)> setup);
// Every registered screen by name.
const std::map<std::string, ScreenEntry>& registered_screens();

// A fresh Game on SDL's dummy video and audio drivers, with the random source seeded the same
// every time and a profile kept in memory only (defaults, no bests, no recent songs), put into
// the screen's state and drawn once; with record_layout, its frame keeps
// the layout record of that draw (Canvas::layout).
std::unique_ptr<Game> draw_screen(const ScreenEntry& screen, bool record_layout);
