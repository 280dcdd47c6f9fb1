// The start of a child process, internal to the subprocess layer: every child is started by one
// long-lived thread, with its process group, parent-death signal, limits, standard streams,
// working directory and allow-listed environment set between vfork and exec.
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
    std::int64_t max_data_bytes = -1;
    std::vector<std::string> extra_environment;  // "NAME=value", beside the allow-listed ones
    int output_fd = -1;                          // becomes the child's standard output
    int error_fd = -1;                           // becomes its standard error; -1: /dev/null
};

struct Started {
    pid_t pid = -1;  // -1 when nothing runs
    int error = 0;   // errno of the failed step when pid is -1
    bool program_missing = false;
};

// The child's environment: the allow-listed variables of the game's, HOME and XDG_CONFIG_HOME
// at `home`, then the extra entries.
std::vector<std::string> child_environment(const std::string& home,
                                           const std::vector<std::string>& extra);

// Finds the program on the search path and starts it (any thread; blocks until the child has
// exec'd or failed to). The caller registers the pid before anyone else may signal it.
Started start(const Request& request);

}  // namespace subprocess::launch
