// The bounds a child runs within: a confined child's limits and out-of-memory score as the system
// reports them, and an environment holding only the allow-listed variables with HOME at its
// working directory, while any other child keeps the game's environment and limits; a failure
// judged as running out of memory by what the child did, not by the game's own size; a deadline
// that ends a run; and a program found through a relative search path entry although the child
// changes directory.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/programs/subprocess.h"
#include "support/acquire_fixtures.h"
#include "support/file_text.h"
#include "support/scratch_directory.h"

namespace {

using subprocess::Confinement;
using subprocess::Options;
using subprocess::run_to_completion;
using Variable = acquire_test::ScopedEnvironment;

Options shell(const std::string& script, Confinement confinement,
              const std::string& working_directory = "") {
    Options options;
    options.argv = {"sh", "-c", script};
    options.working_directory = working_directory;
    options.error_output = subprocess::ErrorOutput::capture;
    options.confinement = confinement;
    return options;
}

// The soft and hard values of one line of /proc/PID/limits, as "soft hard".
std::string limit_values(const std::string& limits, const std::string& name) {
    const std::size_t at = limits.find(name);
    if (at == std::string::npos) {
        return "";
    }
    std::istringstream fields(limits.substr(at + name.size(), limits.find('\n', at) - at));
    std::string soft;
    std::string hard;
    fields >> soft >> hard;
    return soft + " " + hard;
}

TEST(ChildBounds, OnlyAConfinedChildGetsLimitsAndTheFirstOutOfMemoryPick) {
    const std::string script = "cat /proc/self/limits; echo score $(cat /proc/self/oom_score_adj)";
    const subprocess::RunResult confined =
        run_to_completion(shell(script, Confinement::untrusted_input));
    ASSERT_TRUE(confined.status.succeeded()) << confined.error_output;
    const std::string limit = std::to_string(subprocess::CHILD_DATA_LIMIT_BYTES);
    EXPECT_EQ(limit_values(confined.output, "Max data size"), limit + " " + limit);
    EXPECT_EQ(limit_values(confined.output, "Max core file size"), "0 0");
    EXPECT_NE(confined.output.find("score 1000\n"), std::string::npos) << confined.output;

    // A program the game trusts (the game itself, started by a test) keeps the game's.
    const subprocess::RunResult trusted = run_to_completion(shell(script, Confinement::none));
    ASSERT_TRUE(trusted.status.succeeded()) << trusted.error_output;
    const std::string own_limits = file_text("/proc/self/limits");
    for (const char* name : {"Max data size", "Max core file size"}) {
        EXPECT_EQ(limit_values(trusted.output, name), limit_values(own_limits, name)) << name;
    }
    EXPECT_NE(trusted.output.find("score " + file_text("/proc/self/oom_score_adj")),
              std::string::npos)
        << trusted.output;
}

// The names of the variables a child sees, with the lines for HOME and XDG_CONFIG_HOME.
struct SeenEnvironment {
    std::set<std::string> names;
    std::string home;
    std::string config_home;
};

SeenEnvironment environment_of(const Options& options) {
    const subprocess::RunResult run = run_to_completion(options);
    EXPECT_TRUE(run.status.succeeded()) << run.error_output;
    SeenEnvironment seen;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('='));
        // The shell sets these itself.
        if (name != "PWD" && name != "SHLVL" && name != "_" && name != "OLDPWD") {
            seen.names.insert(name);
        }
        if (name == "HOME") {
            seen.home = line;
        } else if (name == "XDG_CONFIG_HOME") {
            seen.config_home = line;
        }
    }
    return seen;
}

TEST(ChildBounds, AConfinedChildGetsOnlyAllowListedVariablesAndOthersTheWholeEnvironment) {
    const ScratchDirectory directory;
    ASSERT_TRUE(directory.ok());
    const Variable plugin_path("PYTHONPATH", "/tmp/plugins");
    const Variable report("FFREPORT", "file=/tmp/report.log");
    const Variable preload("LD_PRELOAD", "");
    const Variable display("DISPLAY", ":97");
    const Variable test_server("VANTORIX_TEST_SERVER_URL", "http://127.0.0.1:9");
    const Variable home("HOME", "/home/player");
    const Variable locale("LC_ALL", "C.UTF-8");
    const Variable proxy("https_proxy", "http://127.0.0.1:9");
    const Variable zone("TZ", "UTC");

    Options confined = shell("env", Confinement::untrusted_input, directory.path().string());
    confined.extra_environment = {"VANTORIX_EXTRA=1"};
    const SeenEnvironment limited = environment_of(confined);
    for (const std::string& name : limited.names) {
        EXPECT_TRUE(subprocess::is_passed_to_children(name) || name == "HOME" ||
                    name == "XDG_CONFIG_HOME" || name == "VANTORIX_EXTRA")
            << name << " reached the confined child";
    }
    for (const char* expected :
         {"PATH", "LC_ALL", "https_proxy", "TZ", "HOME", "XDG_CONFIG_HOME", "VANTORIX_EXTRA"}) {
        EXPECT_EQ(limited.names.count(expected), 1u) << expected;
    }
    EXPECT_EQ(limited.home, "HOME=" + directory.path().string());
    EXPECT_EQ(limited.config_home, "XDG_CONFIG_HOME=" + directory.path().string());
    EXPECT_EQ(environment_of(shell("env", Confinement::untrusted_input)).home,
              std::string("HOME=") + subprocess::NO_HOME);

    Options trusted = shell("env", Confinement::none, directory.path().string());
    trusted.extra_environment = {"VANTORIX_EXTRA=1", "TZ=Europe/Paris"};
    const SeenEnvironment whole = environment_of(trusted);
    for (const char* expected : {"PYTHONPATH", "FFREPORT", "LD_PRELOAD", "DISPLAY",
                                 "VANTORIX_TEST_SERVER_URL", "LC_ALL", "VANTORIX_EXTRA"}) {
        EXPECT_EQ(whole.names.count(expected), 1u) << expected;
    }
    EXPECT_EQ(whole.home, "HOME=/home/player");
    trusted.argv = {"sh", "-c", "env | grep -c '^TZ='; echo $TZ"};
    EXPECT_EQ(run_to_completion(trusted).output, "1\nEurope/Paris\n")
        << "an extra entry replaces the game's";
}

// Raises this process's resident high-water mark, as a game holding a long song does.
void hold_and_release(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, bytes);
    munmap(block, bytes);
}

TEST(ChildBounds, RunningOutOfMemoryIsJudgedByWhatTheChildDid) {
    constexpr std::int64_t LIMIT = 100 << 20;
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        bool succeeds;
        bool out_of_memory;
    };
    const std::string touch_80_mib = "x = bytearray(80 << 20); x[::4096] = b'1' * len(x[::4096]); ";
    const Case cases[] = {
        {"allocates past its limit at once",
         {"python3", "-c", "x = bytearray(200 << 20)"},
         false,
         true},
        {"grows past its limit step by step",
         {"python3", "-c", "x = []\nwhile True: x.append(b'1' * (4 << 20))"},
         false,
         true},
        {"fails silently after holding most of its limit",
         {"python3", "-c", "import os, time\n" + touch_80_mib + "time.sleep(0.3); os._exit(1)"},
         false,
         true},
        {"holds most of its limit and succeeds",
         {"python3", "-c", touch_80_mib + "import time; time.sleep(0.3)"},
         true,
         false},
        {"is killed from outside", {"sh", "-c", "sleep 0.2; kill -KILL $$"}, false, false},
        {"fails small", {"sh", "-c", "sleep 0.2; echo 'no such page' >&2; exit 3"}, false, false},
    };
    // The game may hold far more than a child's limit: a child's figure must not be the game's.
    hold_and_release(300 << 20);
    for (const Case& test : cases) {
        Options options;
        options.argv = test.argv;
        options.error_output = subprocess::ErrorOutput::capture;
        options.confinement = Confinement::untrusted_input;
        options.max_data_bytes = LIMIT;
        const subprocess::RunResult run = run_to_completion(options);
        EXPECT_EQ(run.status.succeeded(), test.succeeds) << test.what << ": " << run.error_output;
        EXPECT_EQ(run.ran_out_of_memory, test.out_of_memory)
            << test.what << ", peak " << (run.peak_resident_bytes >> 20) << " MiB";
        EXPECT_LE(run.peak_resident_bytes, LIMIT + (64 << 20)) << test.what;
    }

    Options small = shell("sleep 0.2", Confinement::untrusted_input);
    const subprocess::RunResult run = run_to_completion(small);
    EXPECT_GT(run.peak_resident_bytes, 0) << "sampled while it ran";
    EXPECT_LT(run.peak_resident_bytes, 50 << 20);
}

TEST(ChildBounds, ARunPastItsDeadlineIsEnded) {
    subprocess::RunControl control;
    control.time_limit = std::chrono::milliseconds(300);
    const subprocess::RunResult run =
        run_to_completion(shell("echo started; sleep 30", Confinement::none), control);
    EXPECT_TRUE(run.deadline_passed);
    EXPECT_FALSE(run.status.succeeded());
    EXPECT_EQ(run.output, "started\n");

    const subprocess::RunResult quick =
        run_to_completion(shell("echo done", Confinement::none), control);
    EXPECT_FALSE(quick.deadline_passed);
    EXPECT_TRUE(quick.status.succeeded());
}

// A relative search path entry names a directory of the game's working directory, not of the
// directory the child changes to before it starts the program.
TEST(ChildBounds, ARelativeSearchPathEntryIsResolvedBeforeTheChildMoves) {
    const ScratchDirectory here;
    const ScratchDirectory elsewhere;
    ASSERT_TRUE(here.ok() && elsewhere.ok());
    std::filesystem::create_directory(here.file("bin"));
    const std::string program = here.file("bin/vantorix-relative-test");
    std::ofstream(program) << "#!/bin/sh\necho found\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(here.path());
    const Variable path("PATH", "bin:" + std::string(std::getenv("PATH")));
    Options options;
    options.argv = {"vantorix-relative-test"};
    options.working_directory = elsewhere.path().string();
    const subprocess::RunResult run = run_to_completion(options);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(run.status.succeeded()) << run.start_error;
    EXPECT_EQ(run.output, "found\n");
}

}  // namespace
