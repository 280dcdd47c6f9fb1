// GameWindow: xdotool, import and python3-xlib against the game's window.
#include "support/e2e_window.h"

#include <cstdlib>
#include <thread>

namespace e2e {

namespace {

// Debian's interpreter, where python3-xlib is installed (a python3 earlier on PATH may lack it).
constexpr const char* SYSTEM_PYTHON = "/usr/bin/python3";

// What a window manager sends when the player clicks the window's close button.
constexpr const char* CLOSE_REQUEST_SCRIPT = R"(
import sys
from Xlib import X, display, protocol
d = display.Display()
window = d.create_resource_object('window', int(sys.argv[1]))
wm_protocols = d.intern_atom('WM_PROTOCOLS')
wm_delete_window = d.intern_atom('WM_DELETE_WINDOW')
message = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                       data=(32, [wm_delete_window, X.CurrentTime, 0, 0, 0]))
window.send_event(message, event_mask=X.NoEventMask)
d.flush()
)";

constexpr auto SEARCH_INTERVAL = std::chrono::milliseconds(200);
constexpr auto SCREENSHOT_TIMEOUT = std::chrono::seconds(15);

// Empty lines are dropped and a last line without a newline is kept, so "12\n\n34" gives "12" and
// "34".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) {
            lines.push_back(line);
        }
        // Stop here, since npos + 1 wraps to 0 and the loop would start over from the first line
        // without end.
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Polls until a visible window with the caption also reports `pid` as its owner. The deadline is
// checked only before a round, so a zero timeout returns nothing without searching, and a round
// begun just in time still runs to its end.
std::optional<GameWindow> GameWindow::find(const std::string& display, pid_t pid,
                                           std::chrono::milliseconds timeout) {
    const EnvironmentChanges on_display{{"DISPLAY", display}};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const ProgramResult search =
            run_program({"xdotool", "search", "--onlyvisible", "--name", "^Vantorix$"}, on_display);
        // The caption alone can match another process's window, so each id is checked for its
        // owner. A search that printed no ids simply leads to the next round.
        for (const std::string& id : lines_of(search.output)) {
            const ProgramResult owner = run_program({"xdotool", "getwindowpid", id}, on_display);
            // strtol stops at the newline after the digits, and gives 0 for output that doesn't
            // start with a number.
            if (owner.succeeded() && std::strtol(owner.output.c_str(), nullptr, 10) == pid) {
                GameWindow window(display, id);
                // No window manager runs on the test display: give the window the keyboard.
                window.xdotool({"windowfocus", id});
                return window;
            }
        }
        std::this_thread::sleep_for(SEARCH_INTERVAL);
    }
    return std::nullopt;
}

// Takes the arguments by value because the program name is inserted in front of them.
ProgramResult GameWindow::xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    return run_program(arguments, {{"DISPLAY", display_}});
}

std::optional<Screenshot> GameWindow::screenshot(const std::string& path) const {
    // The "png:" prefix fixes the format whatever extension `path` has.
    const ProgramResult taken = run_program({"import", "-silent", "-window", id_, "png:" + path},
                                            {{"DISPLAY", display_}}, SCREENSHOT_TIMEOUT);
    if (!taken.succeeded()) {
        return std::nullopt;
    }
    return Screenshot::load(path);
}

void GameWindow::click(int x, int y) const {
    // One xdotool run carries both moves and the click, which keeps them in order: click(100, 50)
    // goes to (101, 50), then (100, 50), then presses button 1.
    xdotool({"mousemove", "--window", id_, std::to_string(x + 1), std::to_string(y), "mousemove",
             "--window", id_, std::to_string(x), std::to_string(y), "click", "1"});
}

void GameWindow::move_pointer(int x, int y) const {
    xdotool({"mousemove", "--window", id_, std::to_string(x), std::to_string(y)});
}

void GameWindow::press(const std::string& key, std::size_t times) const {
    // The delay between repeats is 10 milliseconds.
    xdotool({"key", "--repeat", std::to_string(times), "--repeat-delay", "10", key});
}

// The keys stay down after xdotool exits, until release() is called with the same names.
void GameWindow::hold(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments{"keydown"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

void GameWindow::release(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments{"keyup"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

void GameWindow::type(const std::string& text) const {
    // "--": an address that starts with '-' is text to type, not an option of xdotool.
    xdotool({"type", "--delay", "20", "--", text});
}

// True means the script ran and sent the message, not that the window has closed. With -c, the id
// arrives as sys.argv[1], which the script parses as a decimal number.
bool GameWindow::request_close() const {
    return run_program({SYSTEM_PYTHON, "-c", CLOSE_REQUEST_SCRIPT, id_}, {{"DISPLAY", display_}})
        .succeeded();
}

}  // namespace e2e
