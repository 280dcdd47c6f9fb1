// Where a program keeps its settings and its state between runs, as the XDG base directory
// rules say: $XDG_CONFIG_HOME and $XDG_STATE_HOME when they hold absolute paths, else
// ~/.config and ~/.local/state. Any thread (reads the environment only).
#pragma once

#include <string>

namespace xdg_folders {

// "<config home>/<program>", e.g. "/home/you/.config/vantorix"; "" when neither the variable
// nor HOME gives an absolute path.
std::string config_folder(const std::string& program);
// "<state home>/<program>", e.g. "/home/you/.local/state/vantorix"; "" as above.
std::string state_folder(const std::string& program);

}  // namespace xdg_folders
