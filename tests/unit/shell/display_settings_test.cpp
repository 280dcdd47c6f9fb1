// The display settings on disk: where they live, a round trip, and every file that is not a
// good one (missing, damaged, oversized, wrong types, a folder) read as the defaults.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/display_settings.h"
#include "support/scratch_directory.h"

namespace {

// Saves and loads display settings through real files in scratch folders and compares the results
// one field at a time. A load reports no error of its own, so a bad file shows only as default
// values, while a save returns false and fills an error string. The round-trip, bad-file and
// failed-save tests compare through this function, so a new settings field goes unchecked there
// until it is added here.
bool same(const DisplaySettings& a, const DisplaySettings& b) {
    return a.full_screen == b.full_screen && a.calm_visuals == b.calm_visuals &&
           a.health_notice_dismissed == b.health_notice_dismissed;
}

TEST(DisplaySettingsFile, PathFollowsXdgConfigHomeThenHome) {
    // Copied into strings before the first setenv, because a later change to the environment may
    // invalidate the pointer getenv returned. The environment belongs to the whole process, so the
    // end of the test puts the values back.
    const std::string old_config =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(display_settings_path(), "/xdg/vantorix/display.json");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(display_settings_path(), "/home/player/.config/vantorix/display.json");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(display_settings_path(), "");
    setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
    setenv("HOME", old_home.c_str(), 1);
}

TEST(DisplaySettingsFile, EveryCombinationSurvivesARoundTripIntoANewFolder) {
    const ScratchDirectory folder;
    const std::string path = folder.file("config/vantorix/display.json");
    for (int bits = 0; bits < 8; ++bits) {
        // One bit for each field: 5 is binary 101, so full_screen and health_notice_dismissed are
        // true and calm_visuals is false.
        const DisplaySettings settings{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        std::string error;
        ASSERT_TRUE(save_display_settings(path, settings, error)) << error;
        EXPECT_TRUE(same(load_display_settings(path), settings)) << bits;
    }
    // Only the settings file is left: no temporary file of a write.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder.file("config/vantorix"))) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(DisplaySettingsFile, WhatIsNotAGoodFileReadsAsTheDefaults) {
    const ScratchDirectory folder;
    struct Case {
        const char* name;
        std::string contents;
        DisplaySettings expected;
    };
    // Damage to the document drops everything, even the complete full_screen of the cut short
    // case, whereas a field of the wrong type falls back alone. The binary case passes its length
    // because it begins with a zero byte, where a plain C string would end.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"cut short", "{\"full_screen\": true, \"calm_vis", {}},
        {"not an object", "[true, true, true]", {}},
        {"wrong types",
         "{\"full_screen\": 1, \"calm_visuals\": \"yes\", "
         "\"health_notice_dismissed\": true}",
         {false, false, true}},
        {"unknown fields kept out",
         "{\"volume\": 3, \"calm_visuals\": true}",
         {false, true, false}},
        {"binary", std::string("\x00\xff\xfe{", 4), {}},
        {"oversized", "{\"calm_visuals\": true, \"pad\": \"" + std::string(70000, 'x') + "\"}", {}},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(std::string(c.name) + ".json");
        // The temporary stream closes at the end of this statement, so the contents are written
        // out before the load.
        std::ofstream(path, std::ios::binary) << c.contents;
        EXPECT_TRUE(same(load_display_settings(path), c.expected)) << c.name;
    }
    EXPECT_TRUE(same(load_display_settings(folder.file("missing.json")), {}));
    EXPECT_TRUE(same(load_display_settings(folder.path().string()), {}));  // a folder
    EXPECT_TRUE(same(load_display_settings(""), {}));
}

TEST(DisplaySettingsFile, AFailedSaveSaysWhyAndLeavesTheOldFile) {
    const ScratchDirectory folder;
    const std::string path = folder.file("display.json");
    std::string error;
    // All true, the opposite of the defaults, so the last check cannot pass on a file that was
    // lost.
    ASSERT_TRUE(save_display_settings(path, {true, true, true}, error));
    // A folder where the file's folder should be.
    std::ofstream(folder.file("blocker")) << "a file";
    EXPECT_FALSE(save_display_settings(folder.file("blocker/display.json"), {}, error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the text found below must come from the second failure.
    error.clear();
    EXPECT_FALSE(save_display_settings("", {}, error));
    EXPECT_NE(error.find("no folder"), std::string::npos);
    EXPECT_TRUE(same(load_display_settings(path), {true, true, true}));
}

}  // namespace
