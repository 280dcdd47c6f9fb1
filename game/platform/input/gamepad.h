// Game controllers through SDL's game controller API: every controller is opened when it is
// plugged in (those present at start-up arrive the same way) and closed when it goes, and the
// few things the game reads from them are named here: the direction held on the left stick or
// the D-pad, and which of the game's buttons a press event means. Main thread only; SDL's game
// controller subsystem must be initialised.
#pragma once

#include <SDL.h>

#include <map>
#include <optional>

namespace gamepad {

// The stick's distance from its centre, out of 32,767, below which it counts as released: worn
// sticks rest a little off centre.
inline constexpr int DEAD_ZONE = 8000;

// The directions held; both of a pair can be held only on a D-pad.
struct Directions {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

// The buttons the game uses, named by place: South is A on most pads, East is B.
enum class Button { South, East, Start, Up, Down, Left, Right };

// The game's button that a controller's button-press event presses; nothing for other events
// and other buttons.
std::optional<Button> pressed_button(const SDL_Event& event);

// What a device event did to the set of open controllers.
enum class Change { None, Added, Removed };

// The open controllers.
class Controllers {
  public:
    Controllers() = default;
    ~Controllers() { close_all(); }
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    // Opens a controller that arrived and closes one that left; other events change nothing.
    Change handle_device_event(const SDL_Event& event);
    // The directions held on any open controller: its D-pad, and its left stick past the dead
    // zone in one of eight directions (45 degrees each), so the stick steps as the D-pad does.
    Directions held() const;
    int count() const { return static_cast<int>(open_.size()); }
    // Closes every controller; call before SDL shuts down.
    void close_all();

  private:
    std::map<SDL_JoystickID, SDL_GameController*> open_;
};

}  // namespace gamepad
