// Outside programs for the end-to-end journey: short tools run to completion (xdotool, import,
// sox, python3) and the game itself, started as a child with its own environment and its
// standard output in a file. Everything takes an argv vector; no shell is involved.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Variables to set (or, with an empty value, to remove) on top of the test's own environment.
using EnvironmentChanges = std::map<std::string, std::string>;

struct ProgramResult {
    bool started = false;
    int exit_code = -1;  // -1 when the program did not exit normally
    std::string output;  // standard output
    bool succeeded() const { return started && exit_code == 0; }
};

// Runs argv (argv[0] looked up through PATH) with the changed environment, collects its standard
// output (standard error is dropped) and waits for it; a program still running after `timeout`
// is killed and counts as failed. Blocking; any thread.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const EnvironmentChanges& changes = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A child that runs until it exits or the owner ends it; the destructor kills and reaps it.
class ChildProgram {
  public:
    // Starts argv with the changed environment; standard output and standard error go to
    // output_path (created or truncated). Returns nothing when the program cannot start.
    static std::optional<ChildProgram> start(const std::vector<std::string>& argv,
                                             const EnvironmentChanges& changes,
                                             const std::string& output_path);
    ChildProgram(ChildProgram&& other) noexcept;
    ChildProgram& operator=(ChildProgram&& other) noexcept;
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    ~ChildProgram();

    pid_t pid() const { return pid_; }
    // Waits up to `timeout` for the child to end; its exit code, -1 after a signal, or nothing
    // when it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    // True while the child has not ended.
    bool running();
    // Ends the child with SIGKILL and reaps it; harmless after it has ended.
    void kill();

  private:
    explicit ChildProgram(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    bool reaped_ = false;
    int exit_code_ = -1;
};

}  // namespace e2e
