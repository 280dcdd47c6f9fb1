// Reading behind a writer: poll at the end of what is on disk until the writer says it has
// finished, then check the file read is the one it finished.
#include "platform/files/growing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

GrowingFile::GrowingFile(std::function<std::string()> find_written, std::int64_t max_bytes,
                         const std::atomic<bool>* stop)
    : find_written_(std::move(find_written)), max_bytes_(max_bytes), stop_(stop) {}

GrowingFile::~GrowingFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void GrowingFile::writer_finished(const std::string& finished_path) {
    const std::lock_guard guard(finished_lock_);
    finished_path_ = finished_path;
    finished_.store(true, std::memory_order_release);
}

bool GrowingFile::open_file() {
    const bool finished = finished_.load(std::memory_order_acquire);
    std::string path;
    if (finished) {
        const std::lock_guard guard(finished_lock_);
        path = finished_path_;
    } else {
        path = find_written_();
    }
    if (!path.empty()) {
        // The writer may have just renamed it: then the next look finds it under its new name.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    // A writer that failed, or finished under a name that cannot be opened, leaves nothing more.
    faulty_ = fd_ < 0 && finished;
    return fd_ >= 0;
}

bool GrowingFile::shrank() const {
    struct stat status {};
    return fstat(fd_, &status) != 0 || status.st_size < bytes_read_;
}

std::size_t GrowingFile::read(std::span<char> buffer, const std::atomic<bool>& give_up) {
    while (!faulty_ && !complete_) {
        if ((stop_ != nullptr && stop_->load()) || give_up.load()) {
            faulty_ = true;
            break;
        }
        // Read before the read below: when it says finished, an empty read is the true end.
        const bool finished = finished_.load(std::memory_order_acquire);
        if (fd_ < 0 && !open_file()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
            continue;
        }
        // One byte past the bound tells a file that grew past it.
        const std::int64_t room = max_bytes_ - bytes_read_ + 1;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(room, std::ssize(buffer)));
        const ssize_t got = ::read(fd_, buffer.data(), wanted);
        if (got > 0) {
            bytes_read_ += got;
            if (bytes_read_ > max_bytes_) {
                faulty_ = true;
                break;
            }
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || shrank()) {
            faulty_ = true;
        } else if (finished) {
            complete_ = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
        }
    }
    return 0;
}

bool GrowingFile::read_whole_file() const {
    if (faulty_ || !complete_) {
        return false;
    }
    std::string finished_path;
    {
        const std::lock_guard guard(finished_lock_);
        finished_path = finished_path_;
    }
    struct stat read {};
    struct stat finished {};
    return fstat(fd_, &read) == 0 && stat(finished_path.c_str(), &finished) == 0 &&
           read.st_dev == finished.st_dev && read.st_ino == finished.st_ino &&
           finished.st_size == bytes_read_;
}
