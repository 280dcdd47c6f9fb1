// The start of a child process, internal to the subprocess layer: every child is started by one
// long-lived thread, with its process group, parent-death signal, limits, standard streams,
// working directory and environment set between vfork and exec.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace subprocess::launch {

struct Request {
    std::vector<std::string> argv;  // argv[0]: the program's name as given
    std::string working_directory;  // empty: unchanged
    std::int64_t max_file_bytes = -1;
    // Confined: the data limit (when not negative), no core dumps, out-of-memory score 1000 and
    // the allow-listed environment.
    bool confined = false;
    std::int64_t max_data_bytes = -1;
    std::vector<std::string> extra_environment;  // "NAME=value", in place of or beside the rest
    int input_fd = -1;                           // becomes its standard input; -1: /dev/null
    int output_fd = -1;                          // becomes the child's standard output
    int error_fd = -1;                           // becomes its standard error; -1: /dev/null
};

struct Started {
    pid_t pid = -1;  // -1 when nothing runs
    int error = 0;   // errno of the failed step when pid is -1
    bool program_missing = false;
};

// The child's environment: the extra entries, then the variables of the game's that they do not
// name. Confined, only the allow-listed ones of those, with HOME and XDG_CONFIG_HOME at `home`.
std::vector<std::string> child_environment(bool confined, const std::string& home,
                                           const std::vector<std::string>& extra);

// In the child between vfork and exec (system calls only): every descriptor from 3 up is marked
// close-on-exec by close_range; where that fails (a kernel before 5.11 for this flag, a filter
// that refuses it), each one up to `highest_fd` but `kept_fd` is closed.
void close_inherited_descriptors(int highest_fd, int kept_fd);

// Finds the program on the search path and starts it (any thread; blocks until the child has
// exec'd or failed to). The caller registers the pid before anyone else may signal it.
Started start(const Request& request);

}  // namespace subprocess::launch
