// Child processes started from an argv vector (the program is found through PATH, no shell is
// involved), with standard output on a pipe and standard error captured or discarded.
//
// Every child runs in its own process group, so terminating it also ends the programs it started
// (yt-dlp runs ffmpeg). A process-wide registry knows every child that has not been reaped yet, so
// terminate_all_children() can end them all at exit. Every descriptor is close-on-exec, so one
// child never inherits another's pipes. Nothing here throws; failures come back as message text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace subprocess {

enum class ErrorOutput { discard, capture };

struct Options {
    std::vector<std::string> argv;  // argv[0] is the program, looked up through PATH
    std::string working_directory;  // empty: the caller's
    ErrorOutput error_output = ErrorOutput::discard;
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
    // Reads the output and the captured error output until both end (one thread). Either target
    // may be null to drop that stream.
    void collect_outputs(std::string* output, std::string* error_output);

    // Waits for the child to end and reaps it (blocking). Later calls return the same status.
    ExitStatus wait();
    // Asks the child's process group to end (SIGTERM), kills it (SIGKILL) after a short grace,
    // and reaps the child. Harmless after the child has ended.
    ExitStatus terminate();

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

// Result of a child run to completion.
struct RunResult {
    bool started = false;
    std::string start_error;  // why the child could not start
    ExitStatus status;
    std::string output;
    std::string error_output;  // empty unless options.error_output is capture
};

// Starts a child, collects its outputs and waits for it (blocking, any thread).
RunResult run_to_completion(const Options& options);

// Ends every child that has not been reaped yet, with its process group (program exit). Their
// owners still reap them.
void terminate_all_children();

}  // namespace subprocess
