// Private directories: mkdtemp, the owner lock, and the sweep of directories whose owner ended.
#include "platform/files/private_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace private_directory {
namespace {

constexpr const char* OWNER_FILE = "owner";
constexpr const char* OWNER_FILE_BEING_MADE = ".owner-new";
constexpr std::size_t RANDOM_PART = 6;  // mkdtemp's XXXXXX
constexpr time_t OWNERLESS_AGE_SECONDS = 24 * 60 * 60;

std::string failure(const std::string& what, const std::string& where) {
    return what + " " + where + ": " + std::strerror(errno);
}

// Creates the owner file under a temporary name, locks it, then gives it its name.
std::string take_ownership(const std::filesystem::path& directory, int& lock_fd) {
    const std::string being_made = (directory / OWNER_FILE_BEING_MADE).string();
    lock_fd = open(being_made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd < 0 || flock(lock_fd, LOCK_EX) != 0) {
        return failure("cannot create the owner file in", directory.string());
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (write(lock_fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()) ||
        rename(being_made.c_str(), (directory / OWNER_FILE).c_str()) != 0) {
        return failure("cannot write the owner file in", directory.string());
    }
    return "";
}

bool looks_like_ours(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string prefix = NAME_PREFIX;
    if (name.size() != prefix.size() + RANDOM_PART || name.rfind(prefix, 0) != 0) {
        return false;
    }
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 0777) == 0700;
}

// Whether the directory's owner has ended; its lock is then held by `lock_fd` until closed. A
// directory without an owner file is one whose making or removal was cut short: it is ours to
// remove once it is older than any game that could still be making it.
bool owner_has_ended(const std::filesystem::path& directory, int& lock_fd) {
    lock_fd = open((directory / OWNER_FILE).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_fd < 0) {
        struct stat info {};
        return errno == ENOENT && lstat(directory.c_str(), &info) == 0 &&
               time(nullptr) - info.st_mtime > OWNERLESS_AGE_SECONDS;
    }
    return flock(lock_fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

Made make() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        return {"", "no temporary directory: " + error.message()};
    }
    std::string pattern = (temporary / (std::string(NAME_PREFIX) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {"", failure("cannot create a directory in", temporary.string())};
    }
    int lock_fd = -1;
    if (std::string failed = take_ownership(pattern, lock_fd); !failed.empty()) {
        remove(pattern, lock_fd);
        return {"", failed};
    }
    return {pattern, "", lock_fd};
}

void remove(const std::string& path, int lock_fd) {
    // Everything but the owner file first: a removal cut short leaves a directory that still
    // names its owner, so the next start's sweep knows it.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
        if (entry.path().filename() != OWNER_FILE) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    std::filesystem::remove_all(path, ignored);
    if (lock_fd >= 0) {
        close(lock_fd);
    }
}

int sweep_stale(const std::string& temporary_directory) {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temporary_directory, error)) {
        if (!looks_like_ours(entry.path())) {
            continue;
        }
        int lock_fd = -1;
        if (owner_has_ended(entry.path(), lock_fd)) {
            remove(entry.path().string(), lock_fd);
            ++removed;
        } else if (lock_fd >= 0) {
            close(lock_fd);
        }
    }
    return removed;
}

}  // namespace private_directory
