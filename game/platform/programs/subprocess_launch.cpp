// Children are started with vfork, from one thread that lives as long as the process.
//
// Why vfork: fork copies the page tables of a game that may hold gigabytes of song (a 60-minute
// song peaks at about 4.5 GiB), which took 70-300 ms here and held the memory map lock meanwhile,
// stalling the frame loop. posix_spawn cannot set a file-size limit or a parent-death signal.
// The child between vfork and exec shares the game's memory, so it makes raw system calls only:
// no libc state, no allocation, nothing a sanitizer intercepts.
//
// Why one long-lived thread: Linux sends the parent-death signal when the *thread* that started
// the child ends, not the process. The loading task's thread ends after every load, which would
// kill the next load's children the moment the task finished; the starter thread never ends.
#include "platform/programs/subprocess_launch.h"

#include "platform/programs/subprocess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace subprocess::launch {
namespace {

constexpr int SIGNAL_COUNT = 64;
constexpr int CHILD_FAILED = 127;
// Where close_range is missing, descriptors up to this one are closed one by one.
constexpr int MAX_DESCRIPTORS_CLOSED = 65536;

// Everything the child needs, prepared before vfork so that the child only makes system calls.
struct ChildSetup {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* working_directory;  // null: unchanged
    std::int64_t max_file_bytes;
    bool confined;
    std::int64_t max_data_bytes;
    int highest_fd;  // the descriptor limit, for closing one by one where close_range fails
    int input_fd;
    int output_fd;
    int error_fd;
    int status_fd;  // close-on-exec; receives errno when a step fails
    pid_t parent;
};

[[noreturn]] __attribute__((no_sanitize("address", "thread", "undefined"))) void fail_child(
    const ChildSetup& setup) {
    const int error = errno;
    syscall(SYS_write, setup.status_fd, &error, sizeof error);
    // exit_group, not exit: under ThreadSanitizer vfork is a fork whose child has a second
    // thread, and exit would end only this one.
    syscall(SYS_exit_group, CHILD_FAILED);
    __builtin_unreachable();
}

__attribute__((no_sanitize("address", "thread", "undefined"))) bool move_fd(int from, int to) {
    if (from == to) {
        return syscall(SYS_fcntl, to, F_SETFD, 0) == 0;
    }
    return syscall(SYS_dup3, from, to, 0) == to;
}

constexpr char OOM_SCORE_ADJ[] = "1000";

__attribute__((no_sanitize("address", "thread", "undefined"))) bool set_limit(int resource,
                                                                              std::int64_t value) {
    const struct rlimit limit { static_cast<rlim_t>(value), static_cast<rlim_t>(value) };
    return syscall(SYS_prlimit64, 0, resource, &limit, nullptr) == 0;
}

// The bounds of a child that reads what came from outside.
__attribute__((no_sanitize("address", "thread", "undefined"))) void confine(
    const ChildSetup& setup) {
    if ((setup.max_data_bytes >= 0 && !set_limit(RLIMIT_DATA, setup.max_data_bytes)) ||
        !set_limit(RLIMIT_CORE, 0)) {
        fail_child(setup);
    }
    // The kernel's first pick when memory runs out, before anything of the player's. Raising
    // one's own score needs no privilege; without /proc there is nothing to set.
    const int score_fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, "/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC));
    if (score_fd >= 0) {
        syscall(SYS_write, score_fd, OOM_SCORE_ADJ, sizeof OOM_SCORE_ADJ - 1);
        syscall(SYS_close, score_fd);
    }
}

}  // namespace

// Marking them close-on-exec keeps the status pipe (close-on-exec already) open until exec.
__attribute__((no_sanitize("address", "thread", "undefined"))) void close_inherited_descriptors(
    int highest_fd, int kept_fd) {
    if (syscall(SYS_close_range, 3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int fd = 3; fd <= highest_fd; ++fd) {
        if (fd != kept_fd) {
            syscall(SYS_close, fd);
        }
    }
}

namespace {

// The child's side, between vfork and exec.
[[noreturn]] __attribute__((no_sanitize("address", "thread", "undefined"))) void run_child(
    const ChildSetup& setup) {
    syscall(SYS_setpgid, 0, 0);
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // The game may have died before the signal was set; then nothing would ever send it.
    if (syscall(SYS_getppid) != setup.parent) {
        syscall(SYS_exit_group, CHILD_FAILED);
    }
    if (setup.max_file_bytes >= 0 && !set_limit(RLIMIT_FSIZE, setup.max_file_bytes)) {
        fail_child(setup);
    }
    if (setup.confined) {
        confine(setup);
    }
    // Default handlers and no blocked signal: the game ignores some, and the starter thread
    // blocks them all. The kernel's sigaction record; SIG_DFL is all zeros.
    const struct {
        void* handler;
        unsigned long flags;
        void* restorer;
        unsigned long mask;
    } default_action{};
    for (int signal_number = 1; signal_number <= SIGNAL_COUNT; ++signal_number) {
        syscall(SYS_rt_sigaction, signal_number, &default_action, nullptr, sizeof(unsigned long));
    }
    const unsigned long no_signals = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
    if (!move_fd(setup.input_fd, STDIN_FILENO) || !move_fd(setup.output_fd, STDOUT_FILENO) ||
        !move_fd(setup.error_fd, STDERR_FILENO)) {
        fail_child(setup);
    }
    if (setup.working_directory != nullptr && syscall(SYS_chdir, setup.working_directory) != 0) {
        fail_child(setup);
    }
    // Nothing else of the game (its window connection, audio server, lock files) reaches the
    // program.
    close_inherited_descriptors(setup.highest_fd, setup.status_fd);
    syscall(SYS_execve, setup.path, setup.argv, setup.envp);
    fail_child(setup);
}

pid_t vfork_child(const ChildSetup& setup) {
    const pid_t pid = vfork();
    if (pid == 0) {
        run_child(setup);
    }
    return pid;
}

// The thread that starts every child; it never ends, and blocks every signal so that none
// arrives between vfork and the child's reset of its handlers.
class Starter {
  public:
    static Starter& instance() {
        // Never destroyed: its thread runs until the process ends.
        static Starter* starter = new Starter;
        return *starter;
    }

    pid_t start(const ChildSetup& setup) {
        std::lock_guard one_at_a_time(callers_);
        std::unique_lock guard(lock_);
        request_ = &setup;
        changed_.notify_all();
        changed_.wait(guard, [this] { return request_ == nullptr; });
        return started_;
    }

  private:
    Starter() { std::thread(&Starter::run, this).detach(); }

    void run() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        std::unique_lock guard(lock_);
        while (true) {
            changed_.wait(guard, [this] { return request_ != nullptr; });
            started_ = vfork_child(*request_);
            if (started_ < 0) {
                started_ = -errno;
            }
            request_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex callers_;
    std::mutex lock_;
    std::condition_variable changed_;
    const ChildSetup* request_ = nullptr;
    pid_t started_ = -1;
};

struct Found {
    std::string path;
    int error = 0;
};

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The search execvp makes, done before vfork: a name with a slash is a path; an empty PATH entry
// is the working directory. The path found is made absolute against the game's working
// directory, since the child changes to its own before exec.
std::string absolute(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.string();
}

Found find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return {absolute(name), 0};
    }
    const char* search = std::getenv("PATH");
    std::istringstream entries(search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin");
    int error = ENOENT;
    for (std::string entry; std::getline(entries, entry, ':');) {
        const std::string candidate = (entry.empty() ? "." : entry) + "/" + name;
        if (is_executable_file(candidate)) {
            return {absolute(candidate), 0};
        }
        if (access(candidate.c_str(), F_OK) == 0) {
            error = EACCES;
        }
    }
    return {"", error};
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

int highest_descriptor() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(MAX_DESCRIPTORS_CLOSED)) {
        return MAX_DESCRIPTORS_CLOSED;
    }
    return static_cast<int>(limit.rlim_cur) - 1;
}

}  // namespace

std::vector<std::string> child_environment(bool confined, const std::string& home,
                                           const std::vector<std::string>& extra) {
    std::vector<std::string> environment = extra;
    if (confined) {
        environment.push_back("HOME=" + home);
        environment.push_back("XDG_CONFIG_HOME=" + home);
    }
    const std::size_t given = environment.size();
    const auto is_given = [&environment, given](std::string_view name) {
        for (std::size_t i = 0; i < given; ++i) {
            const std::string& entry = environment[i];
            if (entry.size() > name.size() && entry.starts_with(name) &&
                entry[name.size()] == '=') {
                return true;
            }
        }
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name.size() < variable.size() && (!confined || is_passed_to_children(name)) &&
            !is_given(name)) {
            environment.emplace_back(variable);
        }
    }
    return environment;
}

Started start(const Request& request) {
    const Found program = find_program(request.argv.front());
    if (program.path.empty()) {
        return {-1, program.error, program.error == ENOENT};
    }
    std::vector<char*> argv;
    for (const std::string& argument : request.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment(
        request.confined, request.working_directory.empty() ? NO_HOME : request.working_directory,
        request.extra_environment);
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    Descriptor empty_input{request.input_fd < 0 ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1};
    Descriptor discard{request.error_fd < 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1};
    int status_pipe[2];
    if ((request.input_fd < 0 && empty_input.fd < 0) || (request.error_fd < 0 && discard.fd < 0) ||
        pipe2(status_pipe, O_CLOEXEC) != 0) {
        return {-1, errno, false};
    }
    Descriptor status_read{status_pipe[0]};
    Descriptor status_write{status_pipe[1]};

    const ChildSetup setup{
        program.path.c_str(),
        argv.data(),
        envp.data(),
        request.working_directory.empty() ? nullptr : request.working_directory.c_str(),
        request.max_file_bytes,
        request.confined,
        request.max_data_bytes,
        highest_descriptor(),
        request.input_fd < 0 ? empty_input.fd : request.input_fd,
        request.output_fd,
        request.error_fd < 0 ? discard.fd : request.error_fd,
        status_write.fd,
        getpid()};
    const pid_t pid = Starter::instance().start(setup);
    if (pid < 0) {
        return {-1, -pid, false};
    }
    // The pipe closes when the child execs; a failed step writes its errno first.
    close(status_write.fd);
    status_write.fd = -1;
    int child_error = 0;
    ssize_t got;
    do {
        got = read(status_read.fd, &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        waitpid(pid, nullptr, 0);
        return {-1, child_error, false};
    }
    return {pid, 0, false};
}

}  // namespace subprocess::launch

namespace subprocess {

bool is_passed_to_children(std::string_view name) {
    static constexpr std::string_view PASSED[] = {
        "PATH",          "LANG",         "LANGUAGE",           "TZ",
        "http_proxy",    "HTTP_PROXY",   "https_proxy",        "HTTPS_PROXY",
        "all_proxy",     "ALL_PROXY",    "no_proxy",           "NO_PROXY",
        "SSL_CERT_FILE", "SSL_CERT_DIR", "REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE"};
    if (name.starts_with("LC_")) {
        return true;
    }
    for (std::string_view passed : PASSED) {
        if (name == passed) {
            return true;
        }
    }
    return false;
}

}  // namespace subprocess
