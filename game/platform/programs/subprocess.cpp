// Children with their pipes: starting, reading their outputs, waiting, stopping, and the
// registry of children not reaped yet.
#include "platform/programs/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/programs/subprocess_launch.h"

namespace subprocess {
namespace {

using std::chrono::milliseconds;

// How long a child may take to end after SIGTERM before it is killed.
constexpr milliseconds TERMINATE_GRACE{500};
constexpr milliseconds EXIT_POLL_INTERVAL{10};

// Every child that has not been reaped. A pid leaves the set in the same locked step that reaps
// it, so a pid signalled under the lock is never one the system has handed to someone else.
struct Registry {
    std::mutex lock;
    std::set<int> live_pids;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::string describe_errno(int error) {
    return std::strerror(error);
}

bool has_exited(int pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie: its pid, and so its process group id, stays reserved.
    while (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true;  // nothing left to wait for
        }
    }
    return info.si_pid == pid;
}

void block_until_exited(int pid) {
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

bool wait_for_exit(int pid, milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!has_exited(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(EXIT_POLL_INTERVAL);
    }
    return true;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;

    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_both() {
        close_fd(read_end);
        close_fd(write_end);
    }
};

// The channel a fed child reads as its standard input: a socket pair rather than a pipe, so a
// write to a child that has gone fails with EPIPE instead of raising SIGPIPE in the game.
struct InputChannel {
    int child_end = -1;
    int game_end = -1;

    bool open() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            return false;
        }
        child_end = fds[0];
        game_end = fds[1];
        return true;
    }
    void close_both() {
        close_fd(child_end);
        close_fd(game_end);
    }
};

// The high-water mark of a live process's resident memory, from /proc (0 when it is gone or a
// zombie, whose memory is already released).
std::int64_t resident_high_water_mark(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[4096];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) {
        return 0;
    }
    text[got] = '\0';
    const char* field = std::strstr(text, "\nVmHWM:");
    return field != nullptr ? std::int64_t{std::atoll(field + 7)} * 1024 : 0;
}

// Words of an allocation that failed: Python's exception, the C library's and ffmpeg's message
// for ENOMEM, C++'s exception.
constexpr std::string_view ALLOCATION_FAILED[] = {"MemoryError", "Cannot allocate memory",
                                                  "Out of memory", "std::bad_alloc"};

bool ran_out_of_memory(const RunResult& run, std::int64_t data_limit) {
    if (run.status.succeeded() || run.stopped || run.output_overflowed) {
        return false;
    }
    for (std::string_view words : ALLOCATION_FAILED) {
        if (run.error_output.find(words) != std::string::npos) {
            return true;
        }
    }
    return data_limit > 0 && run.peak_resident_bytes * 2 >= data_limit;
}

ExitStatus decode_status(int raw) {
    if (WIFEXITED(raw)) {
        return {true, WEXITSTATUS(raw)};
    }
    return {false, WIFSIGNALED(raw) ? WTERMSIG(raw) : -1};
}

}  // namespace

SpawnResult ChildProcess::spawn(const Options& options) {
    if (options.argv.empty() || options.argv.front().empty()) {
        return {nullptr, "no program given"};
    }
    const std::string& program = options.argv.front();
    const bool capture_errors = options.error_output == ErrorOutput::capture;
    Pipe output;
    Pipe error_output;
    InputChannel input;
    if (!output.open() || (capture_errors && !error_output.open()) ||
        (options.input == Input::fed && !input.open())) {
        const int error = errno;
        output.close_both();
        error_output.close_both();
        input.close_both();
        return {nullptr, program + " could not be started: " + describe_errno(error)};
    }

    launch::Started started;
    {
        // Registered in the same locked step as the start, so terminate_all_children never
        // misses a child that already runs.
        Registry& children = registry();
        std::lock_guard guard(children.lock);
        launch::Request request;
        request.argv = options.argv;
        request.working_directory = options.working_directory;
        request.max_file_bytes = options.max_file_bytes;
        request.confined = options.confinement == Confinement::untrusted_input;
        request.max_data_bytes = options.max_data_bytes;
        request.extra_environment = options.extra_environment;
        request.input_fd = input.child_end;
        request.output_fd = output.write_end;
        request.error_fd = error_output.write_end;
        started = launch::start(request);
        if (started.pid > 0) {
            children.live_pids.insert(started.pid);
        }
    }
    close_fd(output.write_end);
    close_fd(error_output.write_end);
    close_fd(input.child_end);
    if (started.pid <= 0) {
        output.close_both();
        error_output.close_both();
        input.close_both();
        return {nullptr, program + " could not be started: " + describe_errno(started.error),
                started.program_missing};
    }
    return {std::unique_ptr<ChildProcess>(new ChildProcess(started.pid, input.game_end,
                                                           output.read_end, error_output.read_end)),
            "", false};
}

ChildProcess::ChildProcess(int pid, int input_fd, int output_fd, int error_fd)
    : pid_(pid), input_fd_(input_fd), output_fd_(output_fd), error_fd_(error_fd) {}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        terminate();
    }
    close_fd(input_fd_);
    close_fd(output_fd_);
    close_fd(error_fd_);
}

bool ChildProcess::write_input(std::span<const char> bytes) {
    if (input_fd_ < 0) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t sent = send(input_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

void ChildProcess::close_input() {
    close_fd(input_fd_);
}

std::size_t ChildProcess::read_output(void* buffer, std::size_t size) {
    while (true) {
        const ssize_t count = read(output_fd_, buffer, size);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

std::size_t ChildProcess::read_output_fully(void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const std::size_t count = read_output(bytes + total, size - total);
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

ExitStatus ChildProcess::wait() {
    if (!reaped_) {
        block_until_exited(pid_);
        reap_after_exit();
    }
    return status_;
}

ExitStatus ChildProcess::terminate() {
    if (reaped_) {
        return status_;
    }
    kill(-pid_, SIGTERM);
    wait_for_exit(pid_, TERMINATE_GRACE);
    // Sweeps the group even when its leader ended in time: its own children may not have.
    kill(-pid_, SIGKILL);
    block_until_exited(pid_);
    return reap_after_exit();
}

ExitStatus ChildProcess::kill_group() {
    if (reaped_) {
        return status_;
    }
    kill(-pid_, SIGKILL);
    block_until_exited(pid_);
    return reap_after_exit();
}

ExitStatus ChildProcess::reap_after_exit() {
    int raw = 0;
    Registry& children = registry();
    std::lock_guard guard(children.lock);
    pid_t reaped;
    do {
        reaped = waitpid(pid_, &raw, 0);
    } while (reaped < 0 && errno == EINTR);
    children.live_pids.erase(pid_);
    reaped_ = true;
    status_ = reaped == pid_ ? decode_status(raw) : ExitStatus{};
    return status_;
}

void ChildProcess::sample_resident_peak() {
    if (reaped_) {
        return;
    }
    // VmHWM is the high-water mark of the memory the program has had since its exec. The
    // child's own figure from wait4 is not: after vfork it starts at the game's high-water mark.
    const std::int64_t peak = resident_high_water_mark(pid_);
    if (peak > peak_resident_bytes_) {
        peak_resident_bytes_ = peak;
    }
}

namespace {

// The feeding thread of a fed child: the input's bytes until it ends or the child stops reading.
void feed_input(ChildProcess& child, const InputFeed& input, const std::atomic<bool>& child_ended) {
    std::vector<char> buffer(64 * 1024);
    while (input) {
        const std::size_t count = input(buffer, child_ended);
        if (count == 0 ||
            !child.write_input(std::span(buffer.data(), std::min(count, buffer.size())))) {
            break;
        }
    }
    child.close_input();
}

}  // namespace

RunResult run_to_completion(const Options& options, const RunControl& control) {
    RunResult result;
    SpawnResult spawned = ChildProcess::spawn(options);
    if (!spawned.child) {
        result.start_error = std::move(spawned.error);
        result.program_missing = spawned.program_missing;
        return result;
    }
    result.started = true;
    ChildProcess& child = *spawned.child;
    std::atomic<bool> child_ended{false};
    std::thread feeder;
    if (options.input == Input::fed) {
        try {
            feeder = std::thread(feed_input, std::ref(child), std::cref(control.input),
                                 std::cref(child_ended));
        } catch (const std::system_error& error) {
            result.start_error = error.what();
            child.kill_group();
            result.status = child.wait();
            return result;
        }
    }
    child.collect_outputs(control, result);
    result.status = child.wait();
    child_ended = true;
    if (feeder.joinable()) {
        feeder.join();
    }
    result.peak_resident_bytes = spawned.child->peak_resident_bytes();
    result.ran_out_of_memory = options.confinement == Confinement::untrusted_input &&
                               ran_out_of_memory(result, options.max_data_bytes);
    return result;
}

void terminate_all_children() {
    Registry& children = registry();
    std::set<int> pids;
    {
        std::lock_guard guard(children.lock);
        pids = children.live_pids;
        for (int pid : pids) {
            kill(-pid, SIGTERM);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + TERMINATE_GRACE;
    for (int pid : pids) {
        const auto now = std::chrono::steady_clock::now();
        wait_for_exit(pid, deadline > now ? std::chrono::duration_cast<milliseconds>(deadline - now)
                                          : milliseconds{0});
    }
    std::lock_guard guard(children.lock);
    for (int pid : pids) {
        // Only pids that are still unreaped: a reaped pid may already belong to someone else.
        if (children.live_pids.count(pid) != 0) {
            kill(-pid, SIGKILL);
        }
    }
}

}  // namespace subprocess
