// The XDG base folders: the variable when it is an absolute path (relative ones are to be
// ignored), else the default under the home folder.
#include "platform/files/xdg_folders.h"

#include <cstdlib>

namespace xdg_folders {
namespace {

bool is_absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string folder(const char* variable, const char* home_default, const std::string& program) {
    const char* base = std::getenv(variable);
    if (is_absolute(base)) {
        return std::string(base) + "/" + program;
    }
    const char* home = std::getenv("HOME");
    if (!is_absolute(home)) {
        return "";
    }
    return std::string(home) + "/" + home_default + "/" + program;
}

}  // namespace

std::string config_folder(const std::string& program) {
    return folder("XDG_CONFIG_HOME", ".config", program);
}

std::string state_folder(const std::string& program) {
    return folder("XDG_STATE_HOME", ".local/state", program);
}

}  // namespace xdg_folders
