// Spawning children with posix_spawn (own process group, pipes), waiting with a deadline.
#include "platform/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

// Starts programs with their output on pipes, drains those pipes and ends and reaps the children.
// spawn puts the new pid into a shared registry, and reap_after_exit, which both wait and
// terminate go through, takes it out, each under the registry's lock. Waiting has two steps: the
// exit is first watched for without the lock, leaving a zombie, and the zombie is then collected
// with the lock held. run_to_completion chains spawn, collect_outputs and wait, while
// terminate_all_children works from the registry alone and leaves the reaping to the ChildProcess
// objects.
extern char** environ;

namespace subprocess {
namespace {

using std::chrono::milliseconds;

// How long a child may take to end after SIGTERM before it is killed.
constexpr milliseconds TERMINATE_GRACE{500};
// wait_for_exit sleeps this long between checks, so an exit may be noticed about 10 ms late.
constexpr milliseconds EXIT_POLL_INTERVAL{10};

// Every child that has not been reaped. A pid leaves the set in the same locked step that reaps
// it, so a pid signalled under the lock is never one the system has handed to someone else.
struct Registry {
    std::mutex lock;
    std::set<int> live_pids;
};

// Built on first use; the language makes that first construction happen once even when several
// threads spawn together.
Registry& registry() {
    static Registry instance;
    return instance;
}

std::string describe_errno(int error) {
    return std::strerror(error);
}

// Checks without blocking or reaping, so it may be asked again and again about the same pid. A pid
// that another thread has already reaped makes waitid fail, which counts as exited.
bool has_exited(int pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie: its pid, and so its process group id, stays reserved.
    while (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true;  // nothing left to wait for
        }
    }
    // With WNOHANG, waitid also succeeds while the child still runs; si_pid is then 0, which is
    // how the two cases are told apart.
    return info.si_pid == pid;
}

// Blocks until the child is a zombie but does not collect it, so no lock is needed during the wait
// and the pid stays reserved for reap_after_exit.
void block_until_exited(int pid) {
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// The exit is checked before the deadline, so even a limit of 0 ms gets one check. The steady
// clock keeps changes of the system time from stretching or cutting the wait.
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

// Resetting the descriptor to -1 makes a second close a no-op; otherwise it could hit an unrelated
// file that was given the same number.
void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Has no destructor: whoever opens it must close both ends or hand them on. A failed open leaves
// both at -1, so close_both may be called regardless.
struct Pipe {
    int read_end = -1;
    int write_end = -1;

    bool open() {
        int fds[2];
        // O_CLOEXEC is set in the same call that creates the pipe, leaving no moment in which a
        // spawn on another thread could inherit the ends.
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

// File actions and attributes of one spawn, released together.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same actions and attributes twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child's own process group, no blocked signals, and default handlers: the game may
    // ignore SIGPIPE, which the child must not inherit.
    void set_attributes() {
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t all;
        sigfillset(&all);
        // Group 0 means a new group whose id equals the child's pid, which is what lets kill(-pid,
        // ...) reach the child and its descendants in that group.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &empty);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    void set_streams(const Pipe& output, const Pipe* error_output) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The duplicate on standard output does not carry close-on-exec, so it survives into the
        // program while the original pipe ends close at exec.
        posix_spawn_file_actions_adddup2(&actions, output.write_end, STDOUT_FILENO);
        if (error_output != nullptr) {
            posix_spawn_file_actions_adddup2(&actions, error_output->write_end, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
    }

    void set_working_directory(const std::string& directory) {
        if (!directory.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Exit code 3 becomes {true, 3}; a child ended by SIGKILL becomes {false, 9}.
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
    if (!output.open() || (capture_errors && !error_output.open())) {
        // Saved before the closes below, which may overwrite errno.
        const int error = errno;
        output.close_both();
        error_output.close_both();
        return {nullptr, program + " could not be started: " + describe_errno(error)};
    }

    // These pointers borrow the strings in options, which must stay unchanged until posix_spawnp
    // returns. The closing null marks the end of the array.
    std::vector<char*> argv;
    for (const std::string& argument : options.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    setup.set_attributes();
    setup.set_streams(output, capture_errors ? &error_output : nullptr);
    setup.set_working_directory(options.working_directory);

    pid_t pid = -1;
    int spawn_error;
    {
        // Registered in the same locked step as the spawn, so terminate_all_children never
        // misses a child that already runs.
        Registry& children = registry();
        std::lock_guard guard(children.lock);
        // posix_spawnp returns its error code directly, so the message is built from spawn_error
        // rather than errno.
        spawn_error = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                   argv.data(), environ);
        if (spawn_error == 0) {
            children.live_pids.insert(pid);
        }
    }
    // The parent must drop its write ends: as long as it held one, reading would never see the end
    // of the output. On failure, close_both then has only the read ends left to close.
    close_fd(output.write_end);
    close_fd(error_output.write_end);
    if (spawn_error != 0) {
        output.close_both();
        error_output.close_both();
        return {nullptr, program + " could not be started: " + describe_errno(spawn_error)};
    }
    // The constructor is private, so std::make_unique could not call it. The new object takes over
    // the read ends.
    return {std::unique_ptr<ChildProcess>(
                new ChildProcess(pid, output.read_end, error_output.read_end)),
            ""};
}

ChildProcess::ChildProcess(int pid, int output_fd, int error_fd)
    : pid_(pid), output_fd_(output_fd), error_fd_(error_fd) {}

ChildProcess::~ChildProcess() {
    // Ending and reaping the child comes before the pipes close, so no child outlives its owner
    // and no zombie is left.
    if (!reaped_) {
        terminate();
    }
    close_fd(output_fd_);
    close_fd(error_fd_);
}

// A read error other than an interruption is also reported as 0, so callers can't tell it from the
// end of the output.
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

// One read on a pipe may bring less than asked: for 4096 bytes, 1000 may come first and then 3096.
// A result below size therefore means the output ended.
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

void ChildProcess::collect_outputs(std::string* output, std::string* error_output) {
    // Both pipes are drained together: a child blocked on a full error pipe would otherwise
    // never close its output.
    struct Source {
        int fd;
        std::string* target;
        bool open;
    };
    Source sources[2] = {{output_fd_, output, output_fd_ >= 0},
                         {error_fd_, error_output, error_fd_ >= 0}};
    char chunk[16384];
    while (sources[0].open || sources[1].open) {
        pollfd polled[2];
        Source* polled_sources[2];
        nfds_t count = 0;
        // Only streams still open are polled, so the entries are packed and polled_sources maps
        // each one back to its stream. With stream 0 ended, stream 1 sits at index 0.
        for (Source& source : sources) {
            if (source.open) {
                polled[count] = {source.fd, POLLIN, 0};
                polled_sources[count++] = &source;
            }
        }
        if (poll(polled, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Any event leads to a read, not only POLLIN: a hang-up without data is seen as a read
            // of 0, which closes the stream here and lets the loop end.
            if (polled[i].revents == 0) {
                continue;
            }
            const ssize_t got = read(polled[i].fd, chunk, sizeof chunk);
            // With a null target the bytes are still read and then dropped, so the child doesn't
            // block on a full pipe.
            if (got > 0 && polled_sources[i]->target != nullptr) {
                polled_sources[i]->target->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                polled_sources[i]->open = false;
            }
        }
    }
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
    // The child is not reaped yet, so its group id can't have passed to another process. One that
    // ignores SIGTERM costs the full 500 ms grace before SIGKILL.
    kill(-pid_, SIGTERM);
    wait_for_exit(pid_, TERMINATE_GRACE);
    // Sweeps the group even when its leader ended in time: its own children may not have.
    kill(-pid_, SIGKILL);
    block_until_exited(pid_);
    return reap_after_exit();
}

// Call only once the child is known to have exited: waitpid runs under the registry's lock and
// would otherwise hold up every spawn until it did. If waitpid fails, the status stays at the
// default {false, -1}.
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

RunResult run_to_completion(const Options& options) {
    RunResult result;
    SpawnResult spawned = ChildProcess::spawn(options);
    if (!spawned.child) {
        result.start_error = std::move(spawned.error);
        return result;
    }
    result.started = true;
    // Draining must come before waiting: a child blocked on a full pipe would never exit, and wait
    // would never return.
    spawned.child->collect_outputs(&result.output, &result.error_output);
    result.status = spawned.child->wait();
    return result;
}

void terminate_all_children() {
    Registry& children = registry();
    std::set<int> pids;
    {
        // The lock is held while signalling, then released so that owners can reap their children
        // during the grace.
        std::lock_guard guard(children.lock);
        pids = children.live_pids;
        for (int pid : pids) {
            kill(-pid, SIGTERM);
        }
    }
    // One deadline serves all children, so three that ignore SIGTERM take about 500 ms together,
    // not 1500.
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
