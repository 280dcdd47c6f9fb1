// Child processes started from an argv vector (the program is found through PATH, no shell is
// involved), with standard output on a pipe, standard error captured or discarded, and standard
// input empty or fed by the game.
//
// Every child runs in its own process group, so stopping it also ends the programs it started
// (yt-dlp may start others), and dies with the game: it gets SIGKILL when the game ends in any
// way, a crash or SIGKILL included. A child that reads what came from outside runs confined: a
// data-size limit (so a hostile input cannot grow it until the desktop swaps), no core dumps, the
// kernel's first pick when memory runs out (oom_score_adj 1000), and an allow-listed environment
// (search path, locale, time zone, proxies, certificates) with HOME and XDG_CONFIG_HOME at its
// working directory, so no configuration or plugin of the player's changes what it does. Any
// child may get a largest file size it can write and a deadline. A process-wide registry knows
// every child that has not been reaped yet, so terminate_all_children() can end them all at
// exit. No descriptor of the game reaches a child apart from its three standard streams. Nothing
// here throws; failures come back as text.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace subprocess {

enum class ErrorOutput { discard, capture };
// The child's standard input: empty (/dev/null), or a pipe the game writes (RunControl::input).
enum class Input { empty, fed };

// The most data memory a confined child may hold (RLIMIT_DATA: its heap and private writable
// mappings).
// yt-dlp peaked at 95 MB resident on an 11 MB page and at 86 MB on a DASH manifest of 40,000
// segments; ffmpeg converting a song stays under 100 MB. A tenth of this is plenty for honest
// input, and a page that grows without end fails within seconds instead of swapping the desktop.
constexpr std::int64_t CHILD_DATA_LIMIT_BYTES = std::int64_t{1} << 30;
// HOME and XDG_CONFIG_HOME of a child that runs in the caller's working directory: a path that
// does not exist, so no configuration of the player's is found.
constexpr const char* NO_HOME = "/nonexistent";

// What a child is given of the game's own standing.
enum class Confinement {
    // The game's whole environment and no limit but those of Options: a program the game trusts
    // with them (the game itself, or a server, when a test starts it).
    none,
    // A program that reads what came from outside (a page, a download, a player's file): the
    // data limit of Options, no core dumps, the kernel's first pick when memory runs out, and
    // only the allow-listed variables of the environment, with HOME and XDG_CONFIG_HOME at its
    // working directory (NO_HOME without one).
    untrusted_input,
};

struct Options {
    std::vector<std::string> argv;  // argv[0] is the program, looked up through PATH
    // Empty: the caller's working directory.
    std::string working_directory;
    ErrorOutput error_output = ErrorOutput::discard;
    Input input = Input::empty;
    // The largest file, in bytes, that the child and every program it starts may write
    // (RLIMIT_FSIZE): a write past it fails with EFBIG, or ends with SIGXFSZ a program that does
    // not ignore that signal. Negative: no limit.
    std::int64_t max_file_bytes = -1;
    Confinement confinement = Confinement::none;
    // With Confinement::untrusted_input, RLIMIT_DATA of the child and every program it starts.
    // Negative: no limit.
    std::int64_t max_data_bytes = CHILD_DATA_LIMIT_BYTES;
    // "NAME=value" entries the child gets in place of, or beside, the variables of the game's
    // environment it is given.
    std::vector<std::string> extra_environment{};
};

// Whether a variable of the game's environment reaches a confined child: PATH, the locale
// (LANG, LANGUAGE, LC_*), TZ, the proxy variables and the certificate locations.
bool is_passed_to_children(std::string_view name);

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

constexpr int STOP_POLL_INTERVAL_MS = 50;
// The longest output line handed to RunControl::on_output_line unless the run says otherwise.
constexpr std::size_t MAX_LINE_BYTES = 4096;

// Fills a fed child's standard input; see RunControl::input.
using InputFeed =
    std::function<std::size_t(std::span<char> buffer, const std::atomic<bool>& child_ended)>;

// How a run reads its child's outputs. The defaults read everything and never stop early.
struct RunControl {
    // Another thread sets it to end the run: the child's group is killed within
    // STOP_POLL_INTERVAL and the result says `stopped`.
    const std::atomic<bool>* stop = nullptr;
    // A second flag that ends the run the same way: a reason of the caller's own beside the
    // task's cancel.
    const std::atomic<bool>* stop_too = nullptr;
    // A third, asked as often: for a flag the caller learns only once the run is going.
    std::function<bool()> stop_when;
    // Output past this many bytes ends the run the same way, with `output_overflowed`.
    std::size_t max_output_bytes = std::numeric_limits<std::size_t>::max();
    // When set, the output goes to it line by line (without the line feed) instead of into the
    // result; a line longer than max_line_bytes is dropped whole.
    std::function<void(std::string_view line)> on_output_line;
    std::size_t max_line_bytes = MAX_LINE_BYTES;
    // Only the last this-many bytes of the error output are kept.
    std::size_t error_tail_bytes = std::numeric_limits<std::size_t>::max();
    // A run still going this long after it started is ended (the group is killed), with
    // `deadline_passed`. Zero: no deadline.
    std::chrono::milliseconds time_limit{0};
    // With Input::fed, the child's standard input, called on a thread of the run's own: it fills
    // `buffer` with the next bytes and returns their count, 0 at the end of the input, which then
    // closes. `child_ended` turns true once the child has ended; a call waiting for bytes should
    // then give up and return 0. A child that stops reading ends the feeding.
    InputFeed input;
};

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
    bool deadline_passed = false;    // RunControl::time_limit ended it
    // The most memory the child held resident at once, in bytes, as sampled while it ran (the
    // system's own figure after a vfork is the game's), or 0 when it ended before a sample.
    std::int64_t peak_resident_bytes = 0;
    // A confined child that failed, or ran past its deadline, because of its memory: it said an
    // allocation failed, or it failed after holding at least half of its data limit (an
    // allocation was about to fail; programs rarely say so). A signal alone does not tell: the
    // player or the system may have sent it.
    bool ran_out_of_memory = false;
};

class ChildProcess {
  public:
    // Starts a child (any thread). Standard input is /dev/null, or with Input::fed the pipe that
    // write_input() writes.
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
    // (one thread); fills the result's outputs and its stopped/overflowed flags, and samples the
    // child's peak resident memory every STOP_POLL_INTERVAL_MS meanwhile.
    void collect_outputs(const RunControl& control, RunResult& result);

    // Writes all of `bytes` to the child's standard input, blocking while its pipe is full; false
    // when the child no longer reads it (it ended, or closed it) or it is not fed.
    bool write_input(std::span<const char> bytes);
    // Ends the child's standard input. Harmless when it is not fed or already closed.
    void close_input();

    // Waits for the child to end and reaps it (blocking). Later calls return the same status.
    ExitStatus wait();
    // Asks the child's process group to end (SIGTERM), kills it (SIGKILL) after a short grace,
    // and reaps the child. Harmless after the child has ended.
    ExitStatus terminate();
    // Kills the child's process group at once (SIGKILL) and reaps the child: a cancelled task.
    ExitStatus kill_group();

    int pid() const { return pid_; }
    // The most memory the child has held resident, by the samples taken while collect_outputs
    // ran (0 before any).
    std::int64_t peak_resident_bytes() const { return peak_resident_bytes_; }

  private:
    ChildProcess(int pid, int input_fd, int output_fd, int error_fd);
    ExitStatus reap_after_exit();
    void sample_resident_peak();

    int pid_;
    int input_fd_;  // -1 unless the input is fed
    int output_fd_;
    int error_fd_;  // -1 unless error output is captured
    bool reaped_ = false;
    ExitStatus status_;
    std::int64_t peak_resident_bytes_ = 0;
};

// Starts a child, collects its outputs as `control` says and waits for it (blocking, any thread).
RunResult run_to_completion(const Options& options, const RunControl& control = {});

// The last non-empty line of a child's output, without its line end (any thread).
std::string last_line(std::string_view output);

// Ends every child that has not been reaped yet, with its process group (program exit). Their
// owners still reap them.
void terminate_all_children();

}  // namespace subprocess
