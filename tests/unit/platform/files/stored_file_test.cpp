// Stored files: reads bounded before anything is parsed (a file past the bound is not read, nor
// is a folder, a pipe or a missing file); atomic writes that make their folder, replace the file
// whole and leave no temporary file, and fail with a reason while the old file stays; and the
// setting aside of a damaged file as NAME.bad.
#include "platform/files/stored_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/file_text.h"
#include "support/scratch_directory.h"

namespace {

TEST(StoredFile, ReadsAreBoundedAndSayWhyTheyFailed) {
    ScratchDirectory scratch;
    std::ofstream(scratch.file("small")) << "{}";
    std::ofstream(scratch.file("exact")) << std::string(100, 'x');
    std::ofstream(scratch.file("large")) << std::string(101, 'x');
    std::filesystem::create_directory(scratch.file("folder"));
    ASSERT_EQ(mkfifo(scratch.file("pipe").c_str(), 0600), 0);
    using Status = stored_file::Reading::Status;
    struct Case {
        const char* name;
        Status status;
    };
    for (const Case c : {Case{"small", Status::ok}, Case{"exact", Status::ok},
                         Case{"large", Status::too_large}, Case{"folder", Status::unreadable},
                         Case{"pipe", Status::unreadable}, Case{"missing", Status::missing}}) {
        const stored_file::Reading reading = stored_file::read_bounded(scratch.file(c.name), 100);
        EXPECT_EQ(reading.status, c.status) << c.name;
        EXPECT_EQ(reading.error.empty(), c.status == Status::ok) << c.name << ": " << reading.error;
        if (c.status != Status::ok) {
            EXPECT_TRUE(reading.text.empty()) << c.name;
        }
    }
    EXPECT_EQ(stored_file::read_bounded(scratch.file("exact"), 100).text, std::string(100, 'x'));
}

TEST(StoredFile, AWriteMakesItsFolderAndReplacesTheFileWhole) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("a/b/settings.json");
    EXPECT_EQ(stored_file::write_atomically(path, "first"), "");
    EXPECT_EQ(stored_file::write_atomically(path, "second, longer"), "");
    EXPECT_EQ(file_text(path), "second, longer");
    EXPECT_EQ(
        std::filesystem::status(scratch.file("a/b")).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.file("a/b")), {}), 1)
        << "no temporary file is left";
}

TEST(StoredFile, AFailedWriteSaysWhyAndLeavesTheOldFile) {
    ScratchDirectory scratch;
    std::ofstream(scratch.file("plain")) << "a file, not a folder";
    EXPECT_NE(stored_file::write_atomically(scratch.file("plain/settings.json"), "x"), "");
    // A folder where the file should be: the rename fails and the temporary file goes.
    std::filesystem::create_directory(scratch.file("taken"));
    std::ofstream(scratch.file("taken/inside")) << "kept";
    EXPECT_NE(stored_file::write_atomically(scratch.file("taken"), "x"), "");
    EXPECT_EQ(file_text(scratch.file("taken/inside")), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2);
}

TEST(StoredFile, ADamagedFileIsSetAsideReplacingAnOlderCopy) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("bests.json");
    std::ofstream(path + ".bad") << "older";
    std::ofstream(path) << "{torn";
    EXPECT_EQ(stored_file::set_aside(path), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(file_text(path + ".bad"), "{torn");
    EXPECT_NE(stored_file::set_aside(path), "") << "nothing left to set aside";
}

}  // namespace
