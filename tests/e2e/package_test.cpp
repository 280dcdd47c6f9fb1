// The Debian package as a player meets it: cpack builds vantorix_<version>_amd64.deb from this
// build; it holds the game, its menu entry, icon, AppStream metadata and copyright, depends on
// the libraries it links and the programs it runs, passes lintian and appstreamcli, and the game
// unpacked from it starts on the test display and shows the main menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/e2e_programs.h"
#include "support/e2e_screens.h"
#include "support/e2e_session.h"
#include "support/scratch_directory.h"
#include "version.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Package : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<ScratchDirectory>();
        ASSERT_TRUE(scratch_->ok());
        const ProgramResult built =
            run_program({"cpack", "-G", "DEB", "-B", scratch_->path().string(), "--config",
                         std::string(VANTORIX_BINARY_DIR) + "/CPackConfig.cmake"},
                        {}, 300s);
        ASSERT_TRUE(built.succeeded()) << built.output;
        ASSERT_TRUE(fs::is_regular_file(package())) << built.output;
        unpacked_ = scratch_->path() / "unpacked";
        const ProgramResult extracted =
            run_program({"dpkg-deb", "-x", package().string(), unpacked_.string()});
        ASSERT_TRUE(extracted.succeeded()) << extracted.output;
    }

    static void TearDownTestSuite() { scratch_.reset(); }

    static fs::path package() {
        return scratch_->path() / ("vantorix_" + std::string(VERSION) + "_amd64.deb");
    }

    static std::string field(const std::string& name) {
        return run_program({"dpkg-deb", "--field", package().string(), name}).output;
    }

    static inline std::unique_ptr<ScratchDirectory> scratch_;
    static inline fs::path unpacked_;
};

TEST_F(Package, HoldsTheGameAndDependsOnWhatItRuns) {
    for (const char* path :
         {"usr/games/vantorix", "usr/share/applications/vantorix.desktop",
          "usr/share/icons/hicolor/scalable/apps/vantorix.svg",
          "usr/share/metainfo/org.example.vantorix.metainfo.xml",
          "usr/share/doc/vantorix/copyright", "usr/share/doc/vantorix/changelog.gz",
          "usr/share/man/man6/vantorix.6.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(unpacked_ / path)) << path;
    }
    EXPECT_EQ(field("Version"), std::string(VERSION) + "\n");
    const std::string depends = field("Depends");
    // The programs the game runs, and libraries only dpkg-shlibdeps could have named.
    for (const char* package : {"ffmpeg", "yt-dlp", "fonts-freefont-ttf", "libsdl2-2.0-0",
                                "libportaudio2", "libasound2"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    }
}

TEST_F(Package, PassesLintianAndItsMetadataPassesAppstreamcli) {
    const ProgramResult lint =
        run_program({"lintian", "--fail-on", "error", package().string()}, {}, 300s);
    ASSERT_TRUE(lint.started) << "lintian is missing (scripts/install-deps.sh --test)";
    EXPECT_TRUE(lint.succeeded()) << lint.output;
    // --no-net: the screenshots' addresses are checked for form only, the machine may be offline.
    const ProgramResult validated = run_program(
        {"appstreamcli", "validate", "--no-net",
         (unpacked_ / "usr/share/metainfo/org.example.vantorix.metainfo.xml").string()});
    ASSERT_TRUE(validated.started) << "appstreamcli is missing (scripts/install-deps.sh --test)";
    EXPECT_TRUE(validated.succeeded()) << validated.output;
}

TEST_F(Package, TheUnpackedGameShowsTheMainMenu) {
    const std::optional<TestServers> servers = test_servers();
    if (!servers) {
        GTEST_SKIP() << "the test servers are unset: scripts/test.sh starts them for this test";
    }
    GameSession game(*servers, "package", (unpacked_ / "usr/games/vantorix").string());
    // The pointer rests in a corner away from the buttons, so none shows its hover.
    game.window().move_pointer(1200, 700);
    game.wait_for(main_menu(), 60s);
    EXPECT_EQ(game.close_and_wait(20s), 0);
    EXPECT_EQ(game.console().rfind("Vantorix " + std::string(VERSION), 0), 0u) << game.console();
}

}  // namespace
}  // namespace e2e
