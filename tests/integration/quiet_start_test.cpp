// A start with no sound server and no sound card: the game's console holds its version line and
// its own one-line reason, last, and none of the sound libraries' messages; with VANTORIX_DEBUG=1
// the ALSA and JACK messages are there too, marked with their library.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_programs.h"
#include "support/scratch_directory.h"
#include "version.h"

namespace {

using e2e::ChildProgram;
using e2e::EnvironmentChanges;

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream text;
    for (const std::string& line : lines) {
        text << line << '\n';
    }
    return text.str();
}

class QuietStart : public ::testing::Test {
  protected:
    // Runs the game until it gives up; its console (standard output and error) as lines.
    std::vector<std::string> start_without_sound(const EnvironmentChanges& extra) {
        EnvironmentChanges changes = {
            // No window system is needed to reach the sound.
            {"SDL_VIDEODRIVER", "dummy"},
            {"DISPLAY", ""},
            // ALSA is the only sound system SDL may try, and this configuration names a card
            // that no machine has.
            {"SDL_AUDIODRIVER", "alsa"},
            {"ALSA_CONFIG_PATH", alsa_config()},
            // A JACK server name nobody runs, and none started on demand.
            {"JACK_DEFAULT_SERVER", "vantorix-nobody-" + std::to_string(getpid())},
            {"JACK_NO_START_SERVER", "1"},
            {"XDG_RUNTIME_DIR", scratch_.path().string()},
            {"TMPDIR", scratch_.path().string()},
            {"VANTORIX_DEBUG", ""},
        };
        for (const auto& [name, value] : extra) {
            changes[name] = value;
        }
        const std::string console = scratch_.file("console.txt");
        std::optional<ChildProgram> game =
            ChildProgram::start({std::string(VANTORIX_BINARY_DIR) + "/vantorix"}, changes, console);
        EXPECT_TRUE(game.has_value());
        if (!game) {
            return {};
        }
        const std::optional<int> exit_code = game->wait_for_exit(std::chrono::seconds(60));
        EXPECT_EQ(exit_code, 1) << joined(lines_of(console));
        return lines_of(console);
    }

    std::string alsa_config() {
        const std::string path = scratch_.file("asound.conf");
        std::ofstream(path)
            << "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n";
        return path;
    }

    ScratchDirectory scratch_;
    const std::string version_line = "Vantorix " + std::string(VERSION);
    const std::string failure_start = "Vantorix cannot start: Cannot open the audio mixer: ";
};

TEST_F(QuietStart, SaysOnlyItsVersionAndWhyItCannotStart) {
    ASSERT_TRUE(scratch_.ok());
    const std::vector<std::string> lines = start_without_sound({});
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[0], version_line);
    EXPECT_EQ(lines[1].rfind(failure_start, 0), 0u) << lines[1];
}

TEST_F(QuietStart, ShowsTheLibrariesMessagesWhenDebugging) {
    ASSERT_TRUE(scratch_.ok());
    const std::vector<std::string> lines = start_without_sound({{"VANTORIX_DEBUG", "1"}});
    ASSERT_FALSE(lines.empty());
    // The libraries' first messages come from the sound output's probe, which runs before main.
    EXPECT_TRUE(has_line_starting(lines, version_line)) << joined(lines);
    EXPECT_EQ(lines.back().rfind(failure_start, 0), 0u) << joined(lines);
    EXPECT_TRUE(has_line_starting(lines, "[ALSA] ")) << joined(lines);
    EXPECT_TRUE(has_line_starting(lines, "[JACK] ")) << joined(lines);
}

}  // namespace
