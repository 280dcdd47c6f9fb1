// Installing the game as a player does: `cmake --install` of this build into a fresh prefix
// whose path has a space and characters that a desktop entry must quote (home directories can
// have them) holds the game, its desktop entry and its icon; the entry passes
// desktop-file-validate and starts the installed game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/e2e_programs.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::run_program;

// The value of `key` in a desktop entry's text, as written (escapes not undone).
std::optional<std::string> entry_value(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// A desktop entry's string value with its escapes undone (\s, \n, \t, \r, \\).
std::string unescaped(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char escaped = value[++i];
        text += escaped == 's'   ? ' '
                : escaped == 'n' ? '\n'
                : escaped == 't' ? '\t'
                : escaped == 'r' ? '\r'
                                 : escaped;
    }
    return text;
}

// The program an Exec line starts: its first argument, unquoted as the desktop entry format
// says (inside quotes a backslash escapes the next character), with %% read as %.
std::string exec_program(const std::string& exec) {
    const std::string command = unescaped(exec);
    std::string program;
    if (command.empty() || command[0] != '"') {
        program = command.substr(0, command.find(' '));
    } else {
        for (std::size_t i = 1; i < command.size() && command[i] != '"'; ++i) {
            program += command[i] == '\\' ? command[++i] : command[i];
        }
    }
    for (std::size_t at = program.find("%%"); at != std::string::npos;
         at = program.find("%%", at + 1)) {
        program.erase(at, 1);
    }
    return program;
}

TEST(Install, PutsTheGameItsDesktopEntryAndItsIconUnderThePrefix) {
    const ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    const fs::path prefix = scratch.path() / "Mes jeux $x%1 \"q\" `b`";
    const ProgramResult install =
        run_program({"cmake", "--install", VANTORIX_BINARY_DIR, "--prefix", prefix.string()});
    ASSERT_TRUE(install.succeeded()) << install.output;

    const fs::path game = prefix / "bin" / "vantorix";
    const fs::path entry_path = prefix / "share" / "applications" / "vantorix.desktop";
    const fs::path icon =
        prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "vantorix.svg";
    ASSERT_TRUE(fs::is_regular_file(game)) << install.output;
    EXPECT_NE(fs::status(game).permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_TRUE(fs::is_regular_file(entry_path)) << install.output;
    EXPECT_GT(fs::file_size(icon), 0u) << install.output;

    const ProgramResult validated = run_program({"desktop-file-validate", entry_path.string()});
    ASSERT_TRUE(validated.started) << "desktop-file-validate is missing (desktop-file-utils)";
    EXPECT_TRUE(validated.succeeded() && validated.output.empty()) << validated.output;

    std::ifstream entry_file(entry_path);
    const std::string entry((std::istreambuf_iterator<char>(entry_file)), {});
    EXPECT_EQ(exec_program(entry_value(entry, "Exec").value_or("")), game.string()) << entry;
    EXPECT_EQ(unescaped(entry_value(entry, "TryExec").value_or("")), game.string()) << entry;
    EXPECT_EQ(entry_value(entry, "Icon"), icon.stem().string());
}

}  // namespace
