// Linked into every test suite: before any test runs, the XDG config and state folders point into
// a scratch directory of this process, so no test (nor a game it starts, which inherits the
// variables) reads or writes the real ~/.config or ~/.local/state. The settings there have the
// health notice dismissed, so games the tests start open on the main menu; tests of the notice or
// of the settings give the game folders of their own. Removed at exit. A copy of the suite that a
// test starts (and often kills) keeps the folders it inherits, so none is left behind.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

class ScratchProfileFolders {
  public:
    ScratchProfileFolders() {
        if (std::getenv(OWNER_VARIABLE) != nullptr) {
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantorix-profile-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            // Nowhere safe: folders that cannot be made, so saving fails instead of landing in
            // the real ones.
            pattern = "/nonexistent/vantorix-tests";
        } else {
            path_ = pattern;
            std::error_code ignored;
            std::filesystem::create_directories(pattern + "/config/vantorix", ignored);
            std::ofstream(pattern + "/config/vantorix/settings.json")
                << "{\"health_notice_dismissed\": true}\n";
        }
        setenv(OWNER_VARIABLE, pattern.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (pattern + "/state").c_str(), 1);
    }
    ~ScratchProfileFolders() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }

  private:
    static constexpr const char* OWNER_VARIABLE = "VANTORIX_TEST_SCRATCH_PROFILE";
    std::string path_;
};

const ScratchProfileFolders scratch_profile_folders;

}  // namespace
