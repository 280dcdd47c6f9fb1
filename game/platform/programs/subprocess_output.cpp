// Reading a child's two outputs together, with the caps and the stop flag of RunControl and
// samples of the child's memory, and the last line of what it said.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/programs/subprocess.h"

namespace subprocess {
namespace {

// Hands the output to a function line by line; a line longer than the cap is dropped whole, so a
// child that never ends its line cannot make the game hold it.
class LineSplitter {
  public:
    LineSplitter(const std::function<void(std::string_view)>& on_line, std::size_t max_line_bytes)
        : on_line_(on_line), max_line_bytes_(max_line_bytes) {}

    // Bytes may arrive cut anywhere, so an unfinished line waits in line_ for the next call. With
    // a cap of 5, "abc" followed by "def\nxy\n" drops the first line, since 3 + 3 exceeds 5, and
    // hands on only "xy".
    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            // The check comes before the append, so line_ never holds more than the cap. The
            // newline is not counted, and a line of exactly the cap still passes.
            if (!overlong_ && line_.size() + piece.size() > max_line_bytes_) {
                overlong_ = true;
                line_.clear();
            }
            if (!overlong_) {
                line_.append(piece);
            }
            if (end == std::string_view::npos) {
                return;
            }
            // Empty lines are handed on too. The view points into line_, which is cleared right
            // after, so the callback must copy whatever it wants to keep.
            if (!overlong_) {
                on_line_(line_);
            }
            // The newline ends a dropped line as well, and collecting starts afresh behind it.
            line_.clear();
            overlong_ = false;
            bytes.remove_prefix(end + 1);
        }
    }

    // Hands on a last line that had no newline. Without a callback nothing was ever fed, so line_
    // is empty and the unset function is not called.
    void finish() {
        if (!line_.empty() && !overlong_) {
            on_line_(line_);
        }
    }

  private:
    const std::function<void(std::string_view)>& on_line_;
    std::size_t max_line_bytes_;
    std::string line_;
    bool overlong_ = false;
};

// With a limit of 4, "abc" plus "def" becomes "cdef": the oldest bytes go first.
void append_keeping_tail(std::string& tail, std::string_view bytes, std::size_t limit) {
    tail.append(bytes);
    if (tail.size() > limit) {
        tail.erase(0, tail.size() - limit);
    }
}

}  // namespace

// Runs until both pipes have ended or a stop, deadline, overflow or poll error cuts it short.
// Those early returns skip finish(), so an unfinished last line is then not handed on.
void ChildProcess::collect_outputs(const RunControl& control, RunResult& result) {
    // Both pipes are drained together: a child blocked on a full error pipe would otherwise
    // never close its output.
    const int fds[2] = {output_fd_, error_fd_};
    bool open[2] = {output_fd_ >= 0, error_fd_ >= 0};
    LineSplitter lines(control.on_output_line, control.max_line_bytes);
    std::size_t output_bytes = 0;
    // A time limit of zero or less means no deadline.
    const bool has_deadline = control.time_limit.count() > 0;
    const auto deadline = std::chrono::steady_clock::now() + control.time_limit;
    const std::chrono::milliseconds sample_interval{STOP_POLL_INTERVAL_MS};
    auto next_sample = std::chrono::steady_clock::now();
    const auto is_set = [](const std::atomic<bool>* flag) {
        return flag != nullptr && flag->load();
    };
    char chunk[16384];
    while (open[0] || open[1]) {
        if (std::chrono::steady_clock::now() >= next_sample) {
            sample_resident_peak();
            next_sample = std::chrono::steady_clock::now() + sample_interval;
        }
        if (is_set(control.stop) || is_set(control.stop_too) ||
            (control.stop_when && control.stop_when())) {
            result.stopped = true;
            kill_group();
            return;
        }
        if (has_deadline && std::chrono::steady_clock::now() >= deadline) {
            result.deadline_passed = true;
            kill_group();
            return;
        }
        pollfd polled[2];
        int polled_index[2];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i) {
            if (open[i]) {
                polled[count] = {fds[i], POLLIN, 0};
                polled_index[count++] = i;
            }
        }
        // The timeout brings the loop back to the stop and deadline checks even when the child is
        // silent. After EINTR every revents is still 0, so the pass reads nothing.
        if (poll(polled, count, STOP_POLL_INTERVAL_MS) < 0 && errno != EINTR) {
            return;
        }
        for (nfds_t k = 0; k < count; ++k) {
            // A hang-up or error also sets revents, though only POLLIN was asked for; the read
            // below then yields the remaining bytes or the end.
            if (polled[k].revents == 0) {
                continue;
            }
            const int i = polled_index[k];
            const ssize_t got = read(fds[i], chunk, sizeof chunk);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                open[i] = false;
                continue;
            }
            if (got < 0) {
                continue;
            }
            const std::string_view bytes(chunk, static_cast<std::size_t>(got));
            if (i == 1) {
                append_keeping_tail(result.error_output, bytes, control.error_tail_bytes);
                continue;
            }
            output_bytes += bytes.size();
            // Counts bytes across all reads, whether collected or split into lines. Exactly the
            // cap is allowed; the chunk that crosses it is discarded whole, while earlier output
            // stays delivered.
            if (output_bytes > control.max_output_bytes) {
                result.output_overflowed = true;
                kill_group();
                return;
            }
            if (control.on_output_line) {
                lines.feed(bytes);
            } else {
                result.output.append(bytes);
            }
        }
    }
    lines.finish();
}

// For "a\nbc\r\n", end is 3 and the newline before it is at 1, so the result is "bc". Output of
// nothing but line ends gives an empty string.
std::string last_line(std::string_view output) {
    const std::size_t end = output.find_last_not_of("\r\n");
    if (end == std::string_view::npos) {
        return "";
    }
    const std::size_t newline = output.rfind('\n', end);
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    return std::string(output.substr(start, end + 1 - start));
}

}  // namespace subprocess
