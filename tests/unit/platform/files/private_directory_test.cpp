// Private directories: made for this user only, with an owner lock held for as long as the
// owner lives, and swept at start only when their owner is gone (or, without an owner file,
// once a day old).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/private_directory.h"
#include "support/acquire_fixtures.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class PrivateDirectory : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(temporary.ok()); }

    // A directory shaped like one a game made, whose owner file nobody holds: its game is gone.
    std::string abandoned(const std::string& name, fs::perms mode = fs::perms::owner_all) {
        const fs::path path = temporary.path() / name;
        fs::create_directory(path);
        std::ofstream(path / "owner") << "12345\n";
        std::ofstream(path / "download.wav.part") << "partial";
        fs::permissions(path, mode);
        return path.string();
    }

    ScratchDirectory temporary;
};

TEST_F(PrivateDirectory, IsMadeForThisUserWithItsOwnerLockHeld) {
    const acquire_test::ScopedEnvironment tmpdir("TMPDIR", temporary.path().string());
    const private_directory::Made made = private_directory::make();
    ASSERT_FALSE(made.path.empty()) << made.error;
    EXPECT_EQ(fs::path(made.path).parent_path(), temporary.path());
    struct stat info {};
    ASSERT_EQ(stat(made.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream owner(fs::path(made.path) / "owner");
    pid_t recorded = 0;
    owner >> recorded;
    EXPECT_EQ(recorded, getpid());

    EXPECT_EQ(private_directory::sweep_stale(temporary.path().string()), 0);
    EXPECT_TRUE(fs::exists(made.path)) << "a live owner's directory is never swept";

    private_directory::remove(made.path, made.lock_fd);
    EXPECT_FALSE(fs::exists(made.path));
}

TEST_F(PrivateDirectory, SweepRemovesOnlyDirectoriesOfOwnersThatAreGone) {
    const std::string gone = abandoned("vantorix-aB3dE9");
    const std::string wrong_mode = abandoned("vantorix-mode77", fs::perms::all);
    const std::string other_name = abandoned("vantorix-test-abcdef");
    const std::string no_owner = (temporary.path() / "vantorix-noownr").string();
    fs::create_directory(no_owner);
    fs::permissions(no_owner, fs::perms::owner_all);
    // A link named like ours, pointing at a directory of someone's that must survive.
    const std::string victim = abandoned("victim");
    fs::create_directory_symlink(victim, temporary.path() / "vantorix-link00");
    // One whose owner lives: it holds the lock on its owner file.
    const std::string alive = abandoned("vantorix-alive0");
    const int lock = open((fs::path(alive) / "owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    EXPECT_EQ(private_directory::sweep_stale(temporary.path().string()), 1);
    close(lock);

    EXPECT_FALSE(fs::exists(gone));
    for (const std::string& kept : {wrong_mode, other_name, no_owner, victim, alive}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    EXPECT_TRUE(fs::exists(fs::path(victim) / "download.wav.part"));
    EXPECT_TRUE(fs::is_symlink(temporary.path() / "vantorix-link00"));
}

}  // namespace

namespace {

// A directory of ours without its owner file (its making or removal was cut short) is swept once
// it is older than a day, and not before: a game may be making it right now.
TEST(PrivateDirectorySweep, OwnerlessDirectoriesGoOnceADayOld) {
    const ScratchDirectory temporary;
    ASSERT_TRUE(temporary.ok());
    const auto ownerless = [&temporary](const std::string& name, long age_seconds) {
        const fs::path path = temporary.path() / name;
        fs::create_directory(path);
        std::ofstream(path / "download.wav.part") << "partial";
        fs::permissions(path, fs::perms::owner_all);
        const timespec times[2] = {{time(nullptr) - age_seconds, 0},
                                   {time(nullptr) - age_seconds, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    };
    const fs::path old = ownerless("vantorix-old000", 2 * 24 * 60 * 60);
    const fs::path fresh = ownerless("vantorix-fresh0", 60 * 60);
    EXPECT_EQ(private_directory::sweep_stale(temporary.path().string()), 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
}

}  // namespace
