// Linked into every test suite: before any test runs, XDG_CONFIG_HOME points into a scratch
// directory of this process holding display settings with the health notice already dismissed,
// so no test (nor a game it starts, which inherits the variable) reads or writes the real
// ~/.config, and games the tests start open on the main menu. Tests of the notice give the game
// a folder of their own. Removed at exit.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

class ScratchSettingsFolder {
  public:
    ScratchSettingsFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantorix-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            // Nowhere safe: a folder that cannot be made, so saving fails instead of landing in
            // the real one.
            setenv("XDG_CONFIG_HOME", "/nonexistent/vantorix-tests", 1);
            return;
        }
        path_ = pattern;
        const std::string config = pattern + "/config";
        std::error_code ignored;
        std::filesystem::create_directories(config + "/vantorix", ignored);
        std::ofstream(config + "/vantorix/display.json") << "{\"health_notice_dismissed\": true}\n";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    ~ScratchSettingsFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }

  private:
    std::string path_;
};

const ScratchSettingsFolder scratch_settings_folder;

}  // namespace
