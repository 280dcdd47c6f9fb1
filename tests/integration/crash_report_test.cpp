// A game that dies of a fatal signal says so on its error output, one line naming the signal and
// a backtrace with the game's own function names, and ends with that signal's status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/fault_fixtures.h"

namespace {

using namespace fault_test;
using acquire_test::eventually;

// Whether the game has opened its mixer, which it does in main(), after installing its handler:
// the audio device's thread is there (PortAudio starts threads of its own before main()).
bool mixer_thread_runs(pid_t pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) == 0) {
            return true;
        }
    }
    return false;
}

// No core file from the game killed on purpose (the limit is inherited).
class NoCoreDumps {
  public:
    NoCoreDumps() {
        getrlimit(RLIMIT_CORE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreDumps() { setrlimit(RLIMIT_CORE, &saved_); }

  private:
    rlimit saved_{};
};

TEST(CrashReport, AFatalSignalPrintsItsNameAndABacktraceAndEndsWithItsStatus) {
    const struct {
        int signal_number;
        const char* line;
    } cases[] = {
        {SIGSEGV, "Vantorix crashed: SIGSEGV (segmentation fault); backtrace:"},
        {SIGABRT, "Vantorix crashed: SIGABRT (aborted); backtrace:"},
        {SIGBUS, "Vantorix crashed: SIGBUS (bus error); backtrace:"},
    };
    const NoCoreDumps no_core_dumps;
    ScratchDirectory temporary;
    for (const auto& crash : cases) {
        SCOPED_TRACE(crash.line);
        ChildProgram game({VANTORIX_BINARY_DIR "/vantorix"}, {{"SDL_VIDEODRIVER", "dummy"},
                                                              {"SDL_AUDIODRIVER", "dummy"},
                                                              {"TMPDIR", temporary.path()}});
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(eventually([&] { return mixer_thread_runs(game.pid()); }, 30s)) << game.log();
        // Into the frame loop, where the main thread spends its life.
        std::this_thread::sleep_for(1s);
        kill(game.pid(), crash.signal_number);
        const std::optional<int> status = game.wait_for_exit(30s);
        ASSERT_TRUE(status.has_value()) << "the game did not end:\n" << game.log();
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == crash.signal_number)
            << "wait status " << *status;
        const std::string error_output = game.log();
        const std::size_t line = error_output.find(crash.line);
        ASSERT_NE(line, std::string::npos) << error_output;
        // The frames after it name the game's own functions, Game's frame loop among them
        // (mangled: the handler may not allocate to demangle).
        const std::string backtrace = error_output.substr(line);
        EXPECT_NE(backtrace.find("(_ZN4Game"), std::string::npos) << backtrace;
    }
}

}  // namespace
