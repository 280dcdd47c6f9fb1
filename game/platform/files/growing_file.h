// A file read while another program still writes it, so its bytes can be used as they land on
// disk rather than once the writer has finished: a download decoded while it downloads. At the
// end the reader says whether what it read is exactly the finished file; when it is not (the
// writer started over, or finished under a file the reader never saw), the caller reads the
// finished file itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

class GrowingFile {
  public:
    // `find_written` names the file while it is being written, or "" while there is none yet;
    // nothing past `max_bytes` is read. `stop`, when set by another thread, ends the reading.
    GrowingFile(std::function<std::string()> find_written, std::int64_t max_bytes,
                const std::atomic<bool>* stop);
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // The next bytes, blocking (checking every POLL_INTERVAL_MS) until some arrive; 0 once the
    // writer has finished and every byte is read, or when the reading ends early: a stop,
    // `give_up`, a writer that failed, a file that shrank or grew past max_bytes.
    std::size_t read(std::span<char> buffer, const std::atomic<bool>& give_up);
    // The writer is done (any thread): `finished_path` is its file, or "" when it failed.
    void writer_finished(const std::string& finished_path);
    // After read() has returned 0: whether the bytes read are the whole finished file, in order.
    bool read_whole_file() const;

    static constexpr int POLL_INTERVAL_MS = 20;

  private:
    bool open_file();
    // Whether the file is now shorter than what was read: the writer started over, and what was
    // read is not its start.
    bool shrank() const;

    std::function<std::string()> find_written_;
    std::int64_t max_bytes_;
    const std::atomic<bool>* stop_;
    int fd_ = -1;
    std::int64_t bytes_read_ = 0;
    bool faulty_ = false;    // the reading ended early
    bool complete_ = false;  // read to the end of the finished file
    std::atomic<bool> finished_{false};
    mutable std::mutex finished_lock_;
    std::string finished_path_;  // guarded by finished_lock_
};
