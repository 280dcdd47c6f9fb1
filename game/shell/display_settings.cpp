// DisplaySettings on disk: a small JSON object, read within a size bound and replaced by rename.
#include "shell/display_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// The file holds three flags; anything larger is not ours.
constexpr std::uintmax_t MAX_FILE_BYTES = 64 * 1024;

// Leaves `flag` as the caller set it when the name is absent or its value isn't a JSON boolean:
// "full_screen": 1 changes nothing.
void read_flag(const nlohmann::json& object, const char* name, bool& flag) {
    const auto found = object.find(name);
    if (found != object.end() && found->is_boolean()) {
        flag = found->get<bool>();
    }
}

// Writes all of `text` to the descriptor and flushes it to the disk.
bool write_all(int fd, const std::string& text) {
    // A write may take only part of the text: if 40 of 90 bytes go out, the next call starts at
    // offset 40 with 50 left.
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal that interrupts the call before any byte is written is no failure; the same
        // range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

std::string display_settings_path() {
    // Only absolute paths count: an XDG_CONFIG_HOME that is empty or relative, such as "config",
    // falls through to HOME.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/vantorix/display.json";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/vantorix/display.json";
    }
    return "";
}

DisplaySettings load_display_settings(const std::string& path) {
    DisplaySettings settings;
    std::error_code error;
    // The order matters: `error` is tested last, so it holds the outcome of file_size.
    if (path.empty() || !std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > MAX_FILE_BYTES || error) {
        return settings;
    }
    std::ifstream file(path, std::ios::binary);
    // With exceptions turned off, malformed text gives a discarded value, which the is_object test
    // turns away.
    const nlohmann::json object = nlohmann::json::parse(file, nullptr, false);
    if (!object.is_object()) {
        return settings;
    }
    read_flag(object, "full_screen", settings.full_screen);
    read_flag(object, "calm_visuals", settings.calm_visuals);
    read_flag(object, "health_notice_dismissed", settings.health_notice_dismissed);
    return settings;
}

bool save_display_settings(const std::string& path, const DisplaySettings& settings,
                           std::string& error) {
    if (path.empty()) {
        error = "no folder for settings (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    const std::filesystem::path target(path);
    std::error_code made;
    std::filesystem::create_directories(target.parent_path(), made);
    // A folder that already exists sets no error, so the code is tested rather than the returned
    // bool.
    if (made) {
        error = made.message();
        return false;
    }
    const nlohmann::json object = {{"full_screen", settings.full_screen},
                                   {"calm_visuals", settings.calm_visuals},
                                   {"health_notice_dismissed", settings.health_notice_dismissed}};
    // The temporary sits beside the target because rename can't cross file systems; mkstemp
    // replaces the X's in this string, which rename and unlink then use.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = write_all(fd, object.dump(2) + "\n");
    // close may overwrite errno, so a failed write's reason is kept before it.
    const int saved_errno = errno;
    ::close(fd);
    // The text is flushed before the rename, so the final name never points to unwritten data.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(written ? errno : saved_errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
