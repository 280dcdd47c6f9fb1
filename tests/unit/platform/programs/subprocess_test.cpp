// Child processes: arguments reach the program untouched, outputs are captured without
// deadlock and within their caps, statuses are reported, a run can be stopped from another
// thread, the file-size limit holds, nothing of the parent leaks in, and terminating a child ends
// its whole process group.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/programs/subprocess.h"
#include "support/scratch_directory.h"

namespace {

using subprocess::ChildProcess;
using subprocess::ErrorOutput;
using subprocess::Options;
using subprocess::run_to_completion;

// Starts real programs, mostly short shell scripts, and checks what comes back. The first helpers
// build the options; run_to_completion then returns one finished result, while ChildProcess::spawn
// hands over a live child that a test reads, waits for or terminates itself. The process helpers
// look in /proc, because a grandchild is not the test's own child and cannot be waited for. Where
// a script must first set a trap or report a pid, the test reads its output before it sends a
// signal. The sleeps of 30 seconds stand for a child that would not end by itself in time.
Options program(std::vector<std::string> argv, std::string working_directory = "") {
    return Options{std::move(argv), std::move(working_directory), ErrorOutput::capture};
}

Options shell(const std::string& script, ErrorOutput error_output = ErrorOutput::capture) {
    return Options{{"sh", "-c", script}, "", error_output};
}

// The limit is in bytes and is the only difference from shell(): error output is still captured.
Options limited_shell(const std::string& script, std::int64_t max_file_bytes) {
    Options options = shell(script);
    options.max_file_bytes = max_file_bytes;
    return options;
}

// Whether a process with this pid is gone (or a zombie nobody has reaped yet), waiting up to
// five seconds for it to go.
bool process_ends(pid_t pid) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        // Signal 0 delivers nothing and only asks whether the pid exists. It still succeeds for a
        // zombie, hence the look at the state below.
        if (kill(pid, 0) != 0) {
            return true;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field;
        // The stat line starts with the pid, the name in parentheses and the state letter, so the
        // third read leaves the state, as in "4242 (sleep) S". A name with a space in it would
        // shift the fields. If the process vanishes before the file is opened, the field stays
        // empty and the next round's kill settles it.
        stat >> field >> field >> field;
        if (field == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Stricter than a kill with signal 0: a zombie counts as not running, and so does a pid without a
// stat file, which leaves the field empty.
bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    stat >> field >> field >> field;
    return !field.empty() && field != "Z";
}

// Gives the descriptor numbers open at this moment, so that two calls can be compared to find what
// was opened in between.
std::set<int> open_descriptors() {
    std::set<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        descriptors.insert(std::stoi(entry.path().filename().string()));
    }
    // The listing's own descriptor is closed by now.
    std::erase_if(descriptors, [](int descriptor) { return fcntl(descriptor, F_GETFD) < 0; });
    return descriptors;
}

TEST(RunToCompletion, ArgumentsReachTheProgramLiterally) {
    // printf repeats its format for each argument left, so five arguments give five fields, each
    // closed by a bar. Had a shell seen them, $HOME and * would have been expanded and the
    // semicolon would have started a second command.
    const subprocess::RunResult run =
        run_to_completion(program({"printf", "%s|", "a b", "$HOME", "-x", "; echo hi", "*"}));
    ASSERT_TRUE(run.started) << run.start_error;
    EXPECT_TRUE(run.status.succeeded());
    EXPECT_EQ(run.output, "a b|$HOME|-x|; echo hi|*|");
}

TEST(RunToCompletion, CapturesOutputAndErrorOutputApart) {
    const subprocess::RunResult run = run_to_completion(shell("echo out; echo err >&2; exit 3"));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.output, "out\n");
    EXPECT_EQ(run.error_output, "err\n");
    // exited tells an end by exit from an end by signal, and code is then the exit code or the
    // signal number. Exit code 3 is therefore exited but not succeeded.
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 3);
    EXPECT_FALSE(run.status.succeeded());
}

TEST(RunToCompletion, DiscardedErrorOutputIsNotCollected) {
    const subprocess::RunResult run =
        run_to_completion(shell("echo err >&2; echo out", ErrorOutput::discard));
    EXPECT_EQ(run.output, "out\n");
    EXPECT_EQ(run.error_output, "");
}

TEST(RunToCompletion, LargeOutputsOnBothPipesDoNotDeadlock) {
    // Each amount is far more than a pipe holds. A reader that drained standard output to its end
    // first would leave the child stuck on its first million error bytes, and one that stayed with
    // the error output would block it in the 3,000,000 that follow.
    const subprocess::RunResult run =
        run_to_completion(shell("head -c 1000000 /dev/zero >&2; head -c 3000000 /dev/zero; "
                                "head -c 1000000 /dev/zero >&2"));
    EXPECT_EQ(run.output.size(), 3'000'000u);
    EXPECT_EQ(run.error_output.size(), 2'000'000u);
    EXPECT_TRUE(run.status.succeeded());
}

// Bytes the game feeds reach the child's standard input in order and whole, however the feed
// cuts them; a child that stops reading ends the feeding, and a feed waiting for bytes is told
// when the child has ended. The game survives writing to a child that has gone (no SIGPIPE).
TEST(RunToCompletion, AFedInputReachesTheChildAndEndsWithIt) {
    struct Case {
        const char* name;
        const char* script;
        std::size_t fed_bytes;  // what the feed offers before it waits for more
        bool feed_ends;         // false: it waits until the child has ended
        std::size_t output;
    };
    // In the two middle cases the child ends with most of the 3,000,000 bytes unread, so the write
    // side meets a closed pipe.
    const Case cases[] = {
        {"all of it through cat", "cat", 3'000'000, true, 3'000'000},
        {"a child that reads a little and ends", "head -c 1000", 3'000'000, true, 1000},
        {"a child that never reads", "exit 3", 3'000'000, true, 0},
        {"a feed that waits for more after the child ended", "head -c 10", 100, false, 10},
    };
    for (const Case& c : cases) {
        Options options = shell(c.script);
        options.input = subprocess::Input::fed;
        std::size_t offered = 0;
        std::atomic<bool> saw_child_end{false};
        subprocess::RunControl control;
        // The callback fills the buffer and returns how many bytes it put there; returning 0 ends
        // the input, which is what lets cat see the end of its file and exit.
        control.input = [&](std::span<char> buffer, const std::atomic<bool>& child_ended) {
            // An odd-sized piece, each byte its position, so order and wholeness both show.
            const std::size_t count =
                std::min<std::size_t>({buffer.size(), 7919, c.fed_bytes - offered});
            for (std::size_t i = 0; i < count; ++i) {
                // 7919 is not a multiple of 251, so the second piece starts at value 138, not 0. A
                // lost, repeated or swapped piece would break the sequence.
                buffer[i] = static_cast<char>((offered + i) % 251);
            }
            offered += count;
            // In the last case the 100 bytes are used up by now, so this call holds on until the
            // flag is set. A run that never set it would hang here.
            if (count == 0 && !c.feed_ends) {
                while (!child_ended) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                saw_child_end = true;
            }
            return count;
        };
        const subprocess::RunResult run = run_to_completion(options, control);
        // The size has to match before the bytes are compared, and it stops the test at the first
        // wrong case.
        ASSERT_EQ(run.output.size(), c.output) << c.name;
        for (std::size_t i = 0; i < run.output.size(); ++i) {
            // Both sides pass through char, so values from 128 to 250 compare equal whether or not
            // char is signed.
            ASSERT_EQ(run.output[i], static_cast<char>(i % 251)) << c.name << " at byte " << i;
        }
        EXPECT_EQ(saw_child_end.load(), !c.feed_ends) << c.name;
        // Even a child that left its input unread must end by its own exit, not by a signal.
        EXPECT_TRUE(run.status.exited) << c.name << ": " << run.status.code;
    }
}

TEST(RunToCompletion, RunsInTheWorkingDirectory) {
    // Symbolic links are resolved first, because pwd may print the resolved path where /tmp is
    // itself a link.
    const std::string directory = std::filesystem::canonical("/tmp").string();
    const subprocess::RunResult run = run_to_completion(program({"pwd"}, directory));
    EXPECT_EQ(run.output, directory + "\n");
}

TEST(RunToCompletion, ReportsWhatCannotStart) {
    const subprocess::RunResult missing = run_to_completion(program({"vantorix-no-such-program"}));
    EXPECT_FALSE(missing.started);
    EXPECT_TRUE(missing.program_missing);
    EXPECT_NE(missing.start_error.find("vantorix-no-such-program"), std::string::npos);
    EXPECT_NE(missing.start_error.find("No such file"), std::string::npos);

    // The program exists here and only the directory is missing. Both failures can carry the same
    // system error, so program_missing must tell them apart.
    const subprocess::RunResult bad_directory =
        run_to_completion(program({"true"}, "/nonexistent/vantorix"));
    EXPECT_FALSE(bad_directory.started);
    EXPECT_FALSE(bad_directory.program_missing);
    EXPECT_FALSE(bad_directory.start_error.empty());

    // An empty argument list names no program, and must come back as not started.
    EXPECT_FALSE(run_to_completion(program({})).started);
}

TEST(RunToCompletion, ChildrenStartWithDefaultSignalHandling) {
    // The game may ignore SIGPIPE or block signals; its children must not inherit that.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    // An ignored signal stays ignored across exec and the signal mask is inherited too, so the
    // child gets defaults only if the spawn resets them.
    sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previous_mask;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask);
    // /proc/self is resolved by grep, so the lines describe the child and not the test.
    const subprocess::RunResult run =
        run_to_completion(program({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
    // Mask and handler are put back before the first assertion, since a failing ASSERT returns at
    // once and would leave them changed for later tests.
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);
    // All bits start set, so a value that was not read could not pass for a cleared one.
    unsigned long long blocked_in_child = ~0ull;
    unsigned long long ignored_in_child = ~0ull;
    // A space in the format matches any run of white space, including the tab after each label and
    // the line break between the two lines.
    ASSERT_EQ(std::sscanf(run.output.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked_in_child,
                          &ignored_in_child),
              2)
        << run.output;
    // Bit n - 1 stands for signal n: SIGTERM is 15, so its bit is 14, or 0x4000 in the mask.
    EXPECT_EQ(blocked_in_child & (1ull << (SIGTERM - 1)), 0u);
    EXPECT_EQ(ignored_in_child & (1ull << (SIGPIPE - 1)), 0u);
}

// A writer that does not ignore SIGXFSZ is ended by it; one that ignores it (Python, and so
// yt-dlp) gets EFBIG. Either way the file stops at the limit, also in a program the child starts.
TEST(RunToCompletion, TheFileSizeLimitStopsEveryWriteAtIt) {
    ScratchDirectory scratch(std::filesystem::temp_directory_path().string());
    ASSERT_TRUE(scratch.ok());
    const std::string file = scratch.file("written");
    struct Case {
        const char* name;
        std::string script;
        bool killed_by_signal;
    };
    // With exec, head takes the shell's place and the signal ends the child itself. In the
    // grandchild case the outer shell outlives head and passes on a failing exit code, so no
    // signal is expected there.
    const Case cases[] = {
        {"head", "exec head -c 3000000 /dev/zero > " + file, true},
        {"python", "python3 -c \"open('" + file + "', 'wb').write(b'x' * 3000000)\"", false},
        {"grandchild", "sh -c 'head -c 3000000 /dev/zero > " + file + "'; exit $?", false},
    };
    for (const Case& c : cases) {
        // A file left by the case before already has the expected size, and would let a case that
        // wrote nothing pass.
        std::filesystem::remove(file);
        const subprocess::RunResult run = run_to_completion(limited_shell(c.script, 1'000'000));
        ASSERT_TRUE(run.started) << c.name;
        EXPECT_FALSE(run.status.succeeded()) << c.name;
        // The size must match exactly: the write that crosses the limit is cut at it, so 1,000,000
        // of the 3,000,000 bytes remain.
        EXPECT_EQ(std::filesystem::file_size(file), 1'000'000u) << c.name;
        if (c.killed_by_signal) {
            EXPECT_FALSE(run.status.exited) << c.name;
            EXPECT_EQ(run.status.code, SIGXFSZ) << c.name;
        }
        // Python turns the failed write into an exception, whose message ends up in the error
        // output.
        if (std::string(c.name) == "python") {
            EXPECT_NE(run.error_output.find("File too large"), std::string::npos)
                << run.error_output;
        }
    }
}

TEST(RunToCompletion, AStopFromAnotherThreadKillsTheChildAtOnce) {
    std::atomic<bool> stop{false};
    subprocess::RunControl control;
    // The run watches the flag through this pointer, so the flag must outlive the run.
    control.stop = &stop;
    std::thread stopper([&] {
        // The delay gives the shell time to start and set its trap, so that the stop meets a
        // running child.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    // The shell ignores SIGTERM and the sleep inherits that, so only SIGKILL can end them early.
    // Without the stop the run would take 30 seconds, well beyond the five allowed below.
    const subprocess::RunResult run =
        run_to_completion(shell("trap '' TERM; sleep 30 & wait"), control);
    const auto took = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.status.exited);
    EXPECT_EQ(run.status.code, SIGKILL);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(RunToCompletion, OutputsAreReadWithinTheirCaps) {
    subprocess::RunControl capped;
    capped.max_output_bytes = 1'000'000;
    // The 50,000,000 bytes pass the cap of 1,000,000 early. The sleep after them would hold up a
    // run that only stopped collecting and then waited for the child.
    const subprocess::RunResult flood =
        run_to_completion(shell("head -c 50000000 /dev/zero; sleep 30"), capped);
    EXPECT_TRUE(flood.output_overflowed);
    EXPECT_LE(flood.output.size(), 1'000'000u);
    EXPECT_FALSE(flood.status.exited) << "the child is killed, not waited for";

    // Only the end of the error output is kept: of 200,004 bytes written, the last 1000 are 996
    // zero bytes and LAST.
    capped.error_tail_bytes = 1000;
    const subprocess::RunResult chatty =
        run_to_completion(shell("head -c 200000 /dev/zero >&2; printf LAST >&2"), capped);
    EXPECT_EQ(chatty.error_output.size(), 1000u);
    EXPECT_TRUE(chatty.error_output.ends_with("LAST"));
}

TEST(RunToCompletion, OutputLinesGoToTheCallbackAndOverlongOnesAreDropped) {
    std::vector<std::string> lines;
    subprocess::RunControl control;
    // Each line is copied into a string, as the view need not stay valid after the call.
    control.on_output_line = [&lines](std::string_view line) { lines.emplace_back(line); };
    // One byte over the limit, the shortest line that has to be dropped.
    const std::string overlong(subprocess::MAX_LINE_BYTES + 1, 'x');
    const subprocess::RunResult run =
        run_to_completion(shell("printf 'a\\nbb\\n" + overlong + "\\n\\nc'"), control);
    EXPECT_TRUE(run.status.succeeded());
    // With a line callback set, the output is handed over line by line and not collected as well.
    EXPECT_EQ(run.output, "");
    // The overlong line leaves no trace, the empty line after it still counts, and the last line
    // arrives although no line break ends it.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "bb", "", "c"}));
}

// Descriptors the parent opened without close-on-exec (libraries do) do not reach a child.
TEST(RunToCompletion, OnlyTheStandardStreamsReachTheChild) {
    const int leaked = open("/dev/null", O_RDONLY);
    // A number below 3 would mean that a standard stream was closed, and the leak could not be
    // told from the expected three.
    ASSERT_GE(leaked, 3);
    // $$ is the pid of the shell, which is the child started here.
    const subprocess::RunResult run = run_to_completion(shell("ls /proc/$$/fd"));
    close(leaked);
    EXPECT_EQ(run.output, "0\n1\n2\n");
}

// Linux sends the parent-death signal when the *thread* that started the child ends; children
// started for a short-lived thread must live on until the process ends.
TEST(ChildProcess, OutlivesTheThreadThatAskedForIt) {
    subprocess::SpawnResult spawned;
    // The join makes sure that the asking thread has ended before the child is looked at.
    std::thread([&spawned] { spawned = ChildProcess::spawn(shell("sleep 30")); }).join();
    ASSERT_TRUE(spawned.child) << spawned.error;
    // Leaves time for a death signal to arrive, so that a child killed by it is not seen still
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(is_running(spawned.child->pid()));
    EXPECT_EQ(spawned.child->kill_group().code, SIGKILL);
}

// The half that runs in a copy of this program: starts a child, reports it, and waits to be
// killed.
void start_a_child_and_wait() {
    subprocess::SpawnResult spawned = ChildProcess::spawn(shell("sleep 30"));
    ASSERT_TRUE(spawned.child);
    // Standard output is a pipe here, so without the flush of endl the line could stay in the
    // buffer while the reader waits for it.
    std::cout << "child " << spawned.child->pid() << std::endl;
    // Returning would destroy the ChildProcess, which ends the child by itself and would prove
    // nothing about the parent's death.
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

TEST(ChildProcess, DiesWithItsParent) {
    // The test runs in two processes, and this variable tells the copy that it plays the parent.
    if (std::getenv("VANTORIX_SUBPROCESS_PARENT") != nullptr) {
        start_a_child_and_wait();
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter keeps the copy to this one test.
    Options parent_program = program({self, "--gtest_filter=ChildProcess.DiesWithItsParent"});
    parent_program.extra_environment = {"VANTORIX_SUBPROCESS_PARENT=1"};
    subprocess::SpawnResult parent = ChildProcess::spawn(parent_program);
    ASSERT_TRUE(parent.child) << parent.error;
    std::string output;
    char chunk[256];
    // The test framework prints lines of its own first, so only a line break after "child "
    // counts. While that word is missing, the search starts past the end and finds nothing, and
    // the loop reads on.
    while (output.find('\n', output.find("child ")) == std::string::npos) {
        const std::size_t got = parent.child->read_output(chunk, sizeof chunk);
        // Zero bytes mean that the copy ended without reporting a pid; without this check the loop
        // would never finish.
        ASSERT_GT(got, 0u) << output;
        output.append(chunk, got);
    }
    // The 6 skips "child ", and stoi stops at the line break: "child 4242" gives 4242.
    const pid_t grandchild = std::stoi(output.substr(output.find("child ") + 6));
    // Not through the group: only the parent dies, as a game killed by the system would.
    kill(parent.child->pid(), SIGKILL);
    parent.child->wait();
    EXPECT_TRUE(process_ends(grandchild)) << "the child outlived its parent";
}

TEST(ChildProcess, ReadsOutputUntilItEnds) {
    subprocess::SpawnResult spawned = ChildProcess::spawn(shell("printf 0123456789"));
    ASSERT_TRUE(spawned.child) << spawned.error;
    char buffer[16] = {};
    EXPECT_EQ(spawned.child->read_output_fully(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The full read goes on until the buffer is full or the output ends: six of the ten digits are
    // left, so it returns 6 although there is room for 16. After that a read returns 0.
    EXPECT_EQ(spawned.child->read_output_fully(buffer, sizeof buffer), 6u);
    EXPECT_EQ(spawned.child->read_output(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(spawned.child->wait().succeeded());
    // The status is kept once the child has ended, so a second wait, and even terminate, reports
    // the same success.
    EXPECT_TRUE(spawned.child->wait().succeeded());
    EXPECT_TRUE(spawned.child->terminate().succeeded());
}

TEST(ChildProcess, TerminateEndsTheWholeProcessGroup) {
    subprocess::SpawnResult spawned = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
    ASSERT_TRUE(spawned.child) << spawned.error;
    char buffer[32] = {};
    const std::size_t count = spawned.child->read_output(buffer, sizeof buffer - 1);
    ASSERT_GT(count, 0u);
    // The shell prints the pid of its background sleep, a process that only a signal to the group
    // reaches.
    const pid_t grandchild = std::stoi(std::string(buffer, count));

    const subprocess::ExitStatus status = spawned.child->terminate();
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.code, SIGTERM);
    EXPECT_TRUE(process_ends(grandchild));
}

TEST(ChildProcess, TerminateKillsAChildThatIgnoresSigterm) {
    subprocess::SpawnResult spawned =
        ChildProcess::spawn(shell("trap '' TERM; echo ready; "
                                  "sleep 30; sleep 30"));
    ASSERT_TRUE(spawned.child) << spawned.error;
    char buffer[8];
    // The read returns only once the trap is set. A SIGTERM sent earlier could end the shell and
    // give the wrong code.
    ASSERT_GT(spawned.child->read_output(buffer, sizeof buffer), 0u);
    const subprocess::ExitStatus status = spawned.child->terminate();
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.code, SIGKILL);
}

TEST(ChildProcess, TerminateEndsAReadWaitingOnAnotherThread) {
    subprocess::SpawnResult spawned = ChildProcess::spawn(shell("sleep 30", ErrorOutput::discard));
    ASSERT_TRUE(spawned.child) << spawned.error;
    // Starts at 1 so that the 0 expected below can only come from the read.
    std::size_t count = 1;
    std::thread reader([&] {
        char buffer[8];
        count = spawned.child->read_output(buffer, sizeof buffer);
    });
    // The reader may be waiting already or may start its read only after this; in both cases it
    // must see the end of the output.
    spawned.child->terminate();
    reader.join();
    EXPECT_EQ(count, 0u);
}

TEST(ChildProcess, ItsDescriptorsAreCloseOnExec) {
    const std::set<int> before = open_descriptors();
    subprocess::SpawnResult spawned = ChildProcess::spawn(shell("sleep 30"));
    ASSERT_TRUE(spawned.child) << spawned.error;
    int new_descriptors = 0;
    for (int descriptor : open_descriptors()) {
        if (before.count(descriptor) == 0) {
            ++new_descriptors;
            EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC) << descriptor;
        }
    }
    // Had the parent kept the child's ends of the pipes there would be more, and its reads would
    // not see the end of the output.
    EXPECT_EQ(new_descriptors, 2);  // the output and error output pipes
}

TEST(ChildProcess, DestroyingItEndsTheChild) {
    pid_t pid = 0;
    {
        subprocess::SpawnResult spawned = ChildProcess::spawn(shell("sleep 30"));
        ASSERT_TRUE(spawned.child) << spawned.error;
        pid = spawned.child->pid();
    }
    // A zombie would still accept signal 0, so the destructor must have reaped the child too, not
    // just killed it.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(TerminateAllChildren, EndsEveryRunningChild) {
    subprocess::SpawnResult first = ChildProcess::spawn(shell("sleep 30"));
    subprocess::SpawnResult second =
        ChildProcess::spawn(shell("trap '' TERM; echo ready; sleep 30"));
    subprocess::SpawnResult finished = ChildProcess::spawn(shell("true"));
    ASSERT_TRUE(first.child && second.child && finished.child);
    char ready[8];
    // Only once the trap is set does the second child ignore SIGTERM.
    ASSERT_GT(second.child->read_output(ready, sizeof ready), 0u);
    // Waited for beforehand, so that its end is already recorded when all children are terminated;
    // its success must not turn into a signal.
    EXPECT_TRUE(finished.child->wait().succeeded());

    subprocess::terminate_all_children();

    EXPECT_EQ(first.child->wait().code, SIGTERM);
    EXPECT_EQ(second.child->wait().code, SIGKILL);
    EXPECT_TRUE(finished.child->wait().succeeded());
}

}  // namespace
