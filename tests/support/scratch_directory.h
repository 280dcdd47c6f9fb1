// A private scratch directory for one test or fixture: made with mkdtemp, removed with everything
// in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirectory {
  public:
    // A fresh directory "<prefix>-XXXXXX" under `parent`; ok() is false when it cannot be made.
    explicit ScratchDirectory(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path(),
        const std::string& prefix = "vantorix-test") {
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // The path of `file_name` inside the directory.
    std::string file(const std::string& file_name) const { return (path_ / file_name).string(); }
    // The directory's own name, e.g. to form a served address.
    std::string name() const { return path_.filename().string(); }

  private:
    std::filesystem::path path_;
};
