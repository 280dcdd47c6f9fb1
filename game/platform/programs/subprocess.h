// Child processes started from an argv vector (the program is found through PATH, no shell is
// involved), with standard output on a pipe and standard error captured or discarded.
//
// Every child runs in its own process group, so stopping it also ends the programs it started
// (yt-dlp may start others), and dies with the game: it gets SIGKILL when the game ends in any
// way, a crash or SIGKILL included. A child may be given a largest file size it can write. A
// process-wide registry knows every child that has not been reaped yet, so
// terminate_all_children() can end them all at exit. No descriptor of the game reaches a child
// apart from its three standard streams. Nothing here throws; failures come back as text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace subprocess {

enum class ErrorOutput { discard, capture };

struct Options {
    std::vector<std::string> argv;  // argv[0] is the program, looked up through PATH
    std::string working_directory;  // empty: the caller's
    ErrorOutput error_output = ErrorOutput::discard;
    // The largest file, in bytes, that the child and every program it starts may write
    // (RLIMIT_FSIZE): a write past it fails with EFBIG, or ends with SIGXFSZ a program that does
    // not ignore that signal. Negative: no limit.
    std::int64_t max_file_bytes = -1;
};

// How a child ended.
struct ExitStatus {
    bool exited = false;  // ended through exit(); false when a signal ended it
    int code = -1;        // exit code when exited, else the signal number
    bool succeeded() const { return exited && code == 0; }
};

class ChildProcess;

struct SpawnResult {
    std::unique_ptr<ChildProcess> child;  // null when the spawn failed
    std::string error;                    // why, when child is null
    bool program_missing = false;         // the program is not on the search path
};

// How a run reads its child's outputs. The defaults read everything and never stop early.
struct RunControl {
    // Another thread sets it to end the run: the child's group is killed within
    // STOP_POLL_INTERVAL and the result says `stopped`.
    const std::atomic<bool>* stop = nullptr;
    // Output past this many bytes ends the run the same way, with `output_overflowed`.
    std::size_t max_output_bytes = std::numeric_limits<std::size_t>::max();
    // When set, the output goes to it line by line (without the line feed) instead of into the
    // result; a line longer than MAX_LINE_BYTES is dropped whole.
    std::function<void(std::string_view line)> on_output_line;
    // Only the last this-many bytes of the error output are kept.
    std::size_t error_tail_bytes = std::numeric_limits<std::size_t>::max();
};

constexpr int STOP_POLL_INTERVAL_MS = 50;
constexpr std::size_t MAX_LINE_BYTES = 4096;

// Result of a child run to completion.
struct RunResult {
    bool started = false;
    std::string start_error;  // why the child could not start
    bool program_missing = false;
    ExitStatus status;
    std::string output;              // empty when the output went to on_output_line
    std::string error_output;        // empty unless options.error_output is capture
    bool stopped = false;            // RunControl::stop ended it
    bool output_overflowed = false;  // RunControl::max_output_bytes ended it
};

class ChildProcess {
  public:
    // Starts a child (any thread). Standard input is /dev/null.
    static SpawnResult spawn(const Options& options);

    // Terminates the child if it still runs, then releases its pipes.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads up to `size` bytes of the child's output, blocking until some arrive; 0 means the
    // output has ended. Safe to call on one thread while another calls terminate() or wait().
    std::size_t read_output(void* buffer, std::size_t size);
    // Reads until `size` bytes have arrived or the output has ended; returns the count read.
    std::size_t read_output_fully(void* buffer, std::size_t size);
    // Reads the output and the captured error output until both end or the control ends the run
    // (one thread); fills the result's outputs and its stopped/overflowed flags.
    void collect_outputs(const RunControl& control, RunResult& result);

    // Waits for the child to end and reaps it (blocking). Later calls return the same status.
    ExitStatus wait();
    // Asks the child's process group to end (SIGTERM), kills it (SIGKILL) after a short grace,
    // and reaps the child. Harmless after the child has ended.
    ExitStatus terminate();
    // Kills the child's process group at once (SIGKILL) and reaps the child: a cancelled task.
    ExitStatus kill_group();

    int pid() const { return pid_; }

  private:
    ChildProcess(int pid, int output_fd, int error_fd);
    ExitStatus reap_after_exit();

    int pid_;
    int output_fd_;
    int error_fd_;  // -1 unless error output is captured
    bool reaped_ = false;
    ExitStatus status_;
};

// Starts a child, collects its outputs as `control` says and waits for it (blocking, any thread).
RunResult run_to_completion(const Options& options, const RunControl& control = {});

// The last non-empty line of a child's output, without its line end (any thread).
std::string last_line(std::string_view output);

// Ends every child that has not been reaped yet, with its process group (program exit). Their
// owners still reap them.
void terminate_all_children();

}  // namespace subprocess
