// The game's window on the test display, driven as a player would: xdotool moves the pointer,
// clicks and types through the X server, ImageMagick's import takes screenshots, and a
// WM_DELETE_WINDOW client message (python3-xlib) asks the window to close.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_programs.h"
#include "support/e2e_screenshot.h"

namespace e2e {

class GameWindow {
  public:
    // Waits up to `timeout` for a window captioned "Vantorix" of the process `pid` on `display`.
    static std::optional<GameWindow> find(const std::string& display, pid_t pid,
                                          std::chrono::milliseconds timeout);

    const std::string& id() const { return id_; }
    // Saves the window's picture as a PNG at `path` and loads it; nothing when it failed.
    std::optional<Screenshot> screenshot(const std::string& path) const;
    // Moves the pointer to (x, y) in window pixels and clicks the left button there. The pointer
    // first stops one pixel off, so the game sees a motion event onto the spot even when the
    // pointer was already there.
    void click(int x, int y) const;
    // Moves the pointer to (x, y) in window pixels.
    void move_pointer(int x, int y) const;
    // Presses and releases a key by its X keysym name ("Return", "Escape", "F3"), `times` times.
    void press(const std::string& key, std::size_t times = 1) const;
    // Holds or releases keys by keysym name ("Left", "w").
    void hold(const std::vector<std::string>& keys) const;
    void release(const std::vector<std::string>& keys) const;
    // Types text into the window, character by character.
    void type(const std::string& text) const;
    // Sends WM_DELETE_WINDOW, as a window manager does when the player closes the window.
    bool request_close() const;

  private:
    GameWindow(std::string display, std::string id) : display_(std::move(display)), id_(id) {}
    ProgramResult xdotool(std::vector<std::string> arguments) const;

    std::string display_;
    std::string id_;
};

}  // namespace e2e
