// The bounds every child runs within: its limits and out-of-memory score as the system reports
// them, an environment holding only the allow-listed variables with HOME at its working
// directory, a deadline that ends it, a program found through a relative search path entry
// although the child changes directory, and the peak memory reported after a run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/programs/subprocess.h"
#include "support/acquire_fixtures.h"
#include "support/scratch_directory.h"

namespace {

using subprocess::Options;
using subprocess::run_to_completion;
using Variable = acquire_test::ScopedEnvironment;

Options shell(const std::string& script, const std::string& working_directory = "") {
    Options options;
    options.argv = {"sh", "-c", script};
    options.working_directory = working_directory;
    options.error_output = subprocess::ErrorOutput::capture;
    return options;
}

// The soft and hard values of one line of /proc/self/limits, as "soft hard".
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

TEST(ChildBounds, LimitsAndOutOfMemoryScoreAreSet) {
    const subprocess::RunResult run = run_to_completion(
        shell("cat /proc/self/limits; echo score $(cat /proc/self/oom_score_adj)"));
    ASSERT_TRUE(run.status.succeeded()) << run.error_output;
    const std::string limit = std::to_string(subprocess::CHILD_DATA_LIMIT_BYTES);
    EXPECT_EQ(limit_values(run.output, "Max data size"), limit + " " + limit);
    EXPECT_EQ(limit_values(run.output, "Max core file size"), "0 0");
    EXPECT_NE(run.output.find("score 1000\n"), std::string::npos) << run.output;
}

TEST(ChildBounds, AChildPastItsDataLimitFailsNearIt) {
    Options options;
    options.argv = {"python3", "-c", "x = bytearray(200 << 20)"};
    options.error_output = subprocess::ErrorOutput::capture;
    options.max_data_bytes = 100 << 20;
    const subprocess::RunResult limited = run_to_completion(options);
    EXPECT_FALSE(limited.status.succeeded());
    EXPECT_NE(limited.error_output.find("MemoryError"), std::string::npos);

    options.argv = {"python3", "-c",
                    "x = bytearray(80 << 20); x[::4096] = b'1' * len(x[::4096]); "
                    "bytearray(40 << 20)"};
    const subprocess::RunResult near = run_to_completion(options);
    EXPECT_FALSE(near.status.succeeded());
    EXPECT_TRUE(near.near_data_limit) << near.peak_resident_bytes;

    options.argv = {"python3", "-c", "x = bytearray(80 << 20); x[::4096] = b'1' * len(x[::4096])"};
    const subprocess::RunResult within = run_to_completion(options);
    EXPECT_TRUE(within.status.succeeded()) << within.error_output;
    EXPECT_GE(within.peak_resident_bytes, 80 << 20);
    EXPECT_FALSE(within.near_data_limit);
}

TEST(ChildBounds, OnlyAllowListedVariablesPassAndHomeIsTheWorkingDirectory) {
    const ScratchDirectory directory;
    ASSERT_TRUE(directory.ok());
    const Variable plugin_path("PYTHONPATH", "/tmp/plugins");
    const Variable report("FFREPORT", "file=/tmp/report.log");
    const Variable preload("LD_PRELOAD", "");
    const Variable locale("LC_ALL", "C.UTF-8");
    const Variable proxy("https_proxy", "http://127.0.0.1:9");
    const Variable zone("TZ", "UTC");

    Options options = shell("env", directory.path().string());
    options.extra_environment = {"VANTORIX_EXTRA=1"};
    const subprocess::RunResult run = run_to_completion(options);
    ASSERT_TRUE(run.status.succeeded()) << run.error_output;
    std::set<std::string> names;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('='));
        // The shell sets these itself.
        if (name != "PWD" && name != "SHLVL" && name != "_" && name != "OLDPWD") {
            names.insert(name);
        }
        if (name == "HOME" || name == "XDG_CONFIG_HOME") {
            EXPECT_EQ(line, name + "=" + directory.path().string());
        }
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(subprocess::is_passed_to_children(name) || name == "HOME" ||
                    name == "XDG_CONFIG_HOME" || name == "VANTORIX_EXTRA")
            << name << " reached the child";
    }
    for (const char* expected :
         {"PATH", "LC_ALL", "https_proxy", "TZ", "HOME", "XDG_CONFIG_HOME", "VANTORIX_EXTRA"}) {
        EXPECT_EQ(names.count(expected), 1u) << expected;
    }

    const subprocess::RunResult homeless = run_to_completion(shell("echo $HOME"));
    EXPECT_EQ(homeless.output, std::string(subprocess::NO_HOME) + "\n");
}

TEST(ChildBounds, ARunPastItsDeadlineIsEnded) {
    subprocess::RunControl control;
    control.time_limit = std::chrono::milliseconds(300);
    const subprocess::RunResult run = run_to_completion(shell("echo started; sleep 30"), control);
    EXPECT_TRUE(run.deadline_passed);
    EXPECT_FALSE(run.status.succeeded());
    EXPECT_EQ(run.output, "started\n");

    const subprocess::RunResult quick = run_to_completion(shell("echo done"), control);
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
