// Bounded reads, atomic replacement through a temporary file, fsync and rename, and the setting
// aside of damaged files.
#include "platform/files/stored_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace stored_file {
namespace {

// Reads, replaces and renames small files through POSIX calls, with no state shared between calls.
// Reading goes through one descriptor: open, check type and size, then loop to the end of the
// file, with the outcome carried in a Reading. Writing keeps a fixed order: make the folder, fill
// a hidden temporary file, fsync, close, rename, sync the folder. A failure before the rename
// leaves the target as it was. The two calls that change the disk report through a string, where
// empty means success.
constexpr mode_t FOLDER_MODE = 0700;
constexpr std::size_t READ_BLOCK = 64 * 1024;

std::string system_error(const std::string& what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor number twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the close's own failure (a write error can surface only here).
    int close_now() {
        const int result = ::close(fd_);
        // Cleared even when close fails: Linux has released the number by then, and a second close
        // from the destructor could hit a file another thread has just opened.
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// Loops because write may take fewer bytes than offered; `written` marks where the next call
// resumes. Empty text skips the loop and succeeds, giving an empty file.
bool write_all(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(fd, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// The rename is durable only once the folder's own entry is on the disk.
void sync_folder(const std::filesystem::path& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

std::string make_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot create " + folder.string() + ": " + error.message();
    }
    ::chmod(folder.c_str(), FOLDER_MODE);
    return "";
}

}  // namespace

Reading read_bounded(const std::string& path, std::size_t max_bytes) {
    Reading reading;
    // No blocking on a pipe or a device planted under the file's name.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // No file there: also when a folder on the way is a plain file.
        const bool absent = errno == ENOENT || errno == ENOTDIR;
        reading.status = absent ? Reading::Status::missing : Reading::Status::unreadable;
        reading.error = system_error("cannot open " + path, errno);
        return reading;
    }
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file examined is the one read even if
    // the name is replaced meanwhile. A folder opens for reading without complaint and is turned
    // away here.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reading.status = Reading::Status::unreadable;
        reading.error = path + " is not a regular file";
        return reading;
    }
    // A file of exactly `max_bytes` passes.
    if (static_cast<std::size_t>(info.st_size) > max_bytes) {
        reading.status = Reading::Status::too_large;
        reading.error = path + " holds " + std::to_string(info.st_size) + " bytes, more than " +
                        std::to_string(max_bytes);
        return reading;
    }
    std::string text;
    char block[READ_BLOCK];
    for (;;) {
        const ssize_t got = ::read(fd.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reading.status = Reading::Status::unreadable;
            reading.error = system_error("cannot read " + path, errno);
            return reading;
        }
        if (got == 0) {
            break;
        }
        // The size from fstat may be out of date, so the bound is checked again before each
        // append. With a bound of 100,000, a first block of 65,536 fits, but 34,465 more would
        // make 100,001 and ends the read.
        if (text.size() + static_cast<std::size_t>(got) > max_bytes) {
            reading.status = Reading::Status::too_large;
            reading.error = path + " grew past " + std::to_string(max_bytes) + " bytes";
            return reading;
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    reading.status = Reading::Status::ok;
    // Set on success alone, so a caller never sees part of a file in `text`.
    reading.text = std::move(text);
    return reading;
}

std::string write_atomically(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (std::string error = make_folder(folder); !error.empty()) {
        return error;
    }
    // Same folder, so the rename stays on one file system and replaces the file in one step.
    std::string hidden_name = ".";
    hidden_name += target.filename().string();
    hidden_name += ".XXXXXX";
    std::string temporary = (folder / hidden_name).string();
    // mkostemp overwrites the X's in place, so from here `temporary` holds the real name that the
    // rename and the cleanup use. It creates a file that did not exist before, so two writers
    // never share one.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return system_error("cannot write in " + folder.string(), errno);
    }
    // The caller's errno is passed by value, so it is read before unlink can change it.
    const auto fail = [&temporary](const std::string& what, int error_number) {
        ::unlink(temporary.c_str());
        return system_error(what, error_number);
    };
    if (!write_all(fd.get(), text)) {
        return fail("cannot write " + temporary, errno);
    }
    // Must come before the rename: otherwise the new name could reach the disk ahead of the data,
    // and a power cut would leave an empty or partial file.
    if (::fsync(fd.get()) != 0) {
        return fail("cannot flush " + temporary, errno);
    }
    if (fd.close_now() != 0) {
        return fail("cannot close " + temporary, errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("cannot replace " + path, errno);
    }
    sync_folder(folder);
    return "";
}

std::string set_aside(const std::string& path) {
    const std::string bad = path + ".bad";
    if (::rename(path.c_str(), bad.c_str()) != 0) {
        return system_error("cannot rename " + path + " to " + bad, errno);
    }
    sync_folder(std::filesystem::path(path).parent_path());
    return "";
}

}  // namespace stored_file
