// Child processes of the journey, started with posix_spawnp from argv vectors.
#include "support/e2e_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// Starts outside programs and makes sure they are ended and reaped. Both run_program and
// ChildProgram::start describe the child's streams as file actions and pass them to spawn, which
// builds the environment and argument arrays. run_program then reads a pipe until end of output or
// a deadline and returns the result. ChildProgram instead keeps the pid, and wait_for_exit is
// where it learns of the child's end; reaped_ records that, after which the pid is not used again.
extern char** environ;

namespace e2e {

namespace {

// The test's environment with the changes applied, as NAME=value strings.
std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Names listed in the changes are left out here and added below with their new value, so
        // no name appears twice. One with an empty value is not added back, which removes it.
        if (changes.find(name) == changes.end()) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}

// Pointers into `texts` ending with the null pointer that exec expects.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    // The pointers stay valid only while the strings in the vector live and are not changed.
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns with the file actions given; the pid, or -1.
pid_t spawn(std::vector<std::string> argv, const EnvironmentChanges& changes,
            const posix_spawn_file_actions_t& actions) {
    // Both string vectors must outlive the spawn call, because the pointer arrays refer to their
    // characters.
    std::vector<std::string> environment = environment_with(changes);
    std::vector<char*> argv_pointers = c_strings(argv);
    std::vector<char*> environment_pointers = c_strings(environment);
    pid_t pid = -1;
    // posix_spawnp returns an error number directly instead of setting errno, so anything but 0 is
    // a failure.
    if (posix_spawnp(&pid, argv_pointers[0], &actions, nullptr, argv_pointers.data(),
                     environment_pointers.data()) != 0) {
        return -1;
    }
    return pid;
}

// An exit with code 3 gives 3; an end by signal gives -1, which no normal exit can produce.
int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                          std::chrono::milliseconds timeout) {
    ProgramResult result;
    int pipe_ends[2];
    // Close-on-exec keeps the pipe out of other children started meanwhile; an inherited write end
    // would delay end of file. The copy made by dup2 for standard output stays open in the child.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(argv, changes, actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or the read below would never see end of file after the
    // child exits.
    close(pipe_ends[1]);
    if (pid < 0) {
        close(pipe_ends[0]);
        return result;
    }
    result.started = true;
    // A tool can hang (import holds a server grab while its window vanishes): a deadline ends it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timed_out = false;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{pipe_ends[0], POLLIN, 0};
        // Clamped to 0 because a negative timeout would make poll wait without limit.
        const int ready = poll(&readable, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (ready == 0) {
            timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (ready < 0) {
            // A signal interrupted the wait; the next round works out the remaining time afresh.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        const ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
        if (count > 0) {
            result.output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // A count of 0 means that no write end is open any more, which is the normal end of
            // the output.
            break;
        }
    }
    close(pipe_ends[0]);
    int status = 0;
    // Reaps the child in the killed case as well, so no zombie remains; the wait is repeated if a
    // signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = timed_out ? -1 : exit_code_of(status);
    return result;
}

std::optional<ChildProgram> ChildProgram::start(const std::vector<std::string>& argv,
                                                const EnvironmentChanges& changes,
                                                const std::string& output_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must come after standard output is opened. Both streams then share one file offset, so their
    // texts follow each other instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const pid_t pid = spawn(argv, changes, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) {
        return std::nullopt;
    }
    return ChildProgram(pid);
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), exit_code_(other.exit_code_) {
    // Marks the source as finished, so its destructor does not kill the child that now belongs to
    // this object.
    other.reaped_ = true;
}

ChildProgram& ChildProgram::operator=(ChildProgram&& other) noexcept {
    // Without this test, self-assignment would kill the child being kept. Otherwise the child held
    // so far is ended first, as its pid is about to be overwritten.
    if (this != &other) {
        kill();
        pid_ = other.pid_;
        reaped_ = other.reaped_;
        exit_code_ = other.exit_code_;
        other.reaped_ = true;
    }
    return *this;
}

ChildProgram::~ChildProgram() {
    kill();
}

// Asks without blocking every 50 ms. The child is checked before the deadline, so a timeout of 0
// still makes one check. After the end has been seen, later calls return the stored code at once.
std::optional<int> ChildProgram::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            reaped_ = true;
            exit_code_ = exit_code_of(status);
        } else if (ended < 0 && errno != EINTR) {
            // The child can no longer be waited for, so it counts as ended and exit_code_ keeps
            // its value of -1.
            reaped_ = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return exit_code_;
}

// Also reaps the child if it has just ended, so a later wait_for_exit still gets its code.
bool ChildProgram::running() {
    return !wait_for_exit(std::chrono::milliseconds(0)).has_value();
}

void ChildProgram::kill() {
    // After reaping, the system may give the pid to another process, which must not receive the
    // signal.
    if (reaped_) {
        return;
    }
    ::kill(pid_, SIGKILL);
    // Collects the killed child; if it had already exited by itself, its real code is stored.
    wait_for_exit(std::chrono::seconds(10));
}

}  // namespace e2e
