// For tests that play into a JACK server of their own: PortAudio connects to its server when a
// program starts, so such a test runs its playing half in a copy of the test program, started
// with the server's name in its environment.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "platform/programs/subprocess.h"
#include "support/fault_fixtures.h"

namespace fault_test {

// A JACK server with the dummy backend under a name of its own. The destructor stops it with
// SIGTERM: a server that is killed outright stays in JACK's registry of servers, which has room
// for only a few, and once it is full no JACK server starts on the machine. A server a test killed
// itself leaves its semaphores and socket in /dev/shm, so the destructor removes those by the
// server's name; its shared memory goes to the next server that starts.
class JackServer {
  public:
    JackServer(const std::string& name, int period)
        : name_(name),
          process_({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "44100", "-p",
                    std::to_string(period)}) {
        subprocess::Options wait;
        wait.argv = {"jack_wait", "--server", name, "--wait", "--timeout", "15"};
        ready_ = process_.started() && subprocess::run_to_completion(wait).status.succeeded();
    }
    ~JackServer() {
        if (process_.started()) {
            kill(process_.pid(), SIGTERM);
            process_.wait_for_exit(std::chrono::seconds(10));
        }
        remove_leftover_files();
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return process_.pid(); }
    std::string log() const { return process_.log(); }

  private:
    // Names such as jack_sem.0_NAME_system and jack_NAME_0_0.
    void remove_leftover_files() const {
        const std::string semaphore = "jack_sem." + std::to_string(getuid()) + "_" + name_ + "_";
        const std::string socket = "jack_" + name_ + "_";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            const std::string file = entry.path().filename().string();
            if (file.starts_with(semaphore) || file.starts_with(socket)) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }

    std::string name_;
    ChildProgram process_;
    bool ready_ = false;
};

// Runs the test `test_name` ("Suite.Name") of this program in a child with `environment` added,
// and fails the calling test unless the child's run passes. The child's output line that starts
// with `report_prefix`, if any, is repeated on standard output.
inline void expect_test_passes_in_child(const std::string& test_name,
                                        const std::map<std::string, std::string>& environment,
                                        const std::string& report_prefix) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ChildProgram child({self, "--gtest_filter=" + test_name}, environment);
    ASSERT_TRUE(child.started());
    const std::optional<int> status = child.wait_for_exit(std::chrono::seconds(60));
    const std::string output = status ? child.read_rest() : "";
    ASSERT_TRUE(status.has_value()) << test_name << " hung in the child:\n" << child.log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output << child.log();
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output << child.log();
    const std::size_t report = output.find(report_prefix);
    if (report != std::string::npos) {
        std::cout << output.substr(report, output.find('\n', report) - report) << "\n";
    }
}

}  // namespace fault_test
