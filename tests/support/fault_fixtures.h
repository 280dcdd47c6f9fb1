// Helpers of the fault and bad-input tests: helper programs started with their own environment
// (the misbehaving HTTP server, a private JACK server, the game itself), fake programs put first
// on the search path, the song loading task driven to its end, and the processes a program left
// behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio_engine.h"
#include "shell/game.h"
#include "support/acquire_fixtures.h"
#include "support/file_text.h"
#include "support/headless_game.h"

extern char** environ;

namespace fault_test {

using namespace std::chrono_literals;
using acquire_test::ScopedEnvironment;

// The real engine is the headless Game's song loader.
using ::HeadlessGame;

// A program started with an argv vector and environment overrides. Its standard input is a
// pipe held open for its whole life (helper servers end when it closes), its standard output a
// pipe the test can read lines from, and its error output goes to a log file. The destructor
// kills it if it still runs.
class ChildProgram {
  public:
    ChildProgram(std::vector<std::string> argv,
                 const std::map<std::string, std::string>& overrides = {}) {
        char log_template[] = "/tmp/vantorix-fault-log-XXXXXX";
        log_fd_ = mkstemp(log_template);
        log_path_ = log_template;
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> environment = environment_with(overrides);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log_fd_, STDERR_FILENO);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_fd_ = input[1];
        output_fd_ = output[0];
    }

    ~ChildProgram() {
        if (pid_ > 0 && !exit_status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_fd_, output_fd_, log_fd_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        unlink(log_path_.c_str());
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of its standard output, or absent when none arrives within `patience`.
    std::optional<std::string> read_line(std::chrono::milliseconds patience) {
        const auto give_up = std::chrono::steady_clock::now() + patience;
        while (pending_.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                give_up - std::chrono::steady_clock::now());
            pollfd readable{output_fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[256];
            const ssize_t n = read(output_fd_, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        const std::size_t end = pending_.find('\n');
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
    }

    // Everything it writes to its standard output from now until it closes that output.
    std::string read_rest() {
        std::string rest = std::exchange(pending_, "");
        char chunk[4096];
        for (ssize_t n; (n = read(output_fd_, chunk, sizeof chunk)) > 0;) {
            rest.append(chunk, static_cast<std::size_t>(n));
        }
        return rest;
    }

    // The wait status once it has ended, polling until `patience` has passed.
    std::optional<int> wait_for_exit(std::chrono::milliseconds patience) {
        const auto give_up = std::chrono::steady_clock::now() + patience;
        while (!exit_status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_status_ = status;
            } else if (std::chrono::steady_clock::now() >= give_up) {
                break;
            } else {
                std::this_thread::sleep_for(50ms);
            }
        }
        return exit_status_;
    }

    // What it wrote to its error output so far.
    std::string log() const { return file_text(log_path_); }

  private:
    static std::vector<std::string> environment_with(
        const std::map<std::string, std::string>& overrides) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (!overrides.count(variable.substr(0, variable.find('=')))) {
                environment.push_back(variable);
            }
        }
        for (const auto& [name, value] : overrides) {
            environment.push_back(name + "=" + value);
        }
        return environment;
    }

    pid_t pid_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    int log_fd_ = -1;
    std::string log_path_;
    std::string pending_;
    std::optional<int> exit_status_;
};

// tests/support/fault_server.py serving one file on 127.0.0.1, misbehaving as `mode` says
// (whole, stall, drop, hang, trickle, slow, endless, status). `cut` is the mode's number: bytes
// before a stall or drop, bytes a second when slow, the status to answer with.
class FaultServer {
  public:
    FaultServer(const std::string& mode, const std::string& file, std::size_t cut_bytes = 0)
        : process_({"python3", VANTORIX_SOURCE_DIR "/tests/support/fault_server.py", mode, file,
                    std::to_string(cut_bytes)}) {
        if (const auto port = process_.read_line(20s)) {
            base_url_ = "http://127.0.0.1:" + *port;
        }
    }

    bool ok() const { return !base_url_.empty(); }
    // An address on this server; every path serves the same file.
    std::string url(const std::string& path = "song.wav") const { return base_url_ + "/" + path; }

  private:
    ChildProgram process_;
    std::string base_url_;
};

// Where the search path finds a program, or "" when nowhere.
inline std::string program_on_path(const std::string& name) {
    std::istringstream entries(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string entry; std::getline(entries, entry, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(entry) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// A directory to put first on (or use as) the search path, holding fake programs and links to
// real ones.
class FakeBin {
  public:
    bool ok() const { return directory_.ok(); }
    std::string path() const { return directory_.file(""); }

    // An executable shell script named `name` with this body.
    void script(const std::string& name, const std::string& body) {
        const std::string file = directory_.file(name);
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // A link named like the real program that the current search path finds.
    void link_real(const std::string& name) {
        const std::string real = program_on_path(name);
        if (real.empty()) {
            ADD_FAILURE() << name << " is not on the search path";
            return;
        }
        std::filesystem::create_symlink(real, directory_.file(name));
    }

  private:
    ScratchDirectory directory_;
};

// A yt-dlp stand-in: `--version` prints `version`; a page's run prints the metadata file as one
// line, then copies `song` into its working directory as the game's download file name.
inline std::string fake_extractor(const std::string& metadata_file, const std::string& song,
                                  const std::string& version = "2023.03.04") {
    return "for arg in \"$@\"; do\n"
           "  case \"$arg\" in\n"
           "    --version) echo '" +
           version +
           "'; exit 0;;\n"
           "    --print) tr -d '\\n' < '" +
           metadata_file +
           "'; echo;;\n"
           "  esac\n"
           "done\n"
           "cp '" +
           song + "' download.wav\n";
}

// The directories named like the game's private directories in `parent`.
inline std::vector<std::filesystem::path> private_directories_in(const std::string& parent) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("vantorix-", 0) == 0 && name.size() == 15) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// The bytes of every regular file under `directory` (0 when it is gone).
inline std::uintmax_t bytes_under(const std::filesystem::path& directory) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code size_error;
        if (it->is_regular_file(size_error)) {
            const std::uintmax_t size = it->file_size(size_error);
            total += size_error ? 0 : size;
        }
    }
    return total;
}

// The names of the files and directories under `directory`, but the owner file.
inline std::vector<std::string> files_under(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() != "owner") {
            names.push_back(it->path().lexically_relative(directory).string());
        }
    }
    return names;
}

// A mono 16-bit test WAV made with sox: a 440 Hz tone, or silence, lasting `duration` in sox's
// notation ("5" seconds, "1s" one sample).
inline bool make_wav(const std::string& path, const std::string& duration, bool silent = false,
                     int rate = 44100) {
    // -D: without sox's dither, silence stays all zeros.
    std::vector<std::string> argv{"sox", "-D", "-n", "-r", std::to_string(rate),
                                  "-c",  "1",  "-b", "16", path};
    if (silent) {
        argv.insert(argv.end(), {"trim", "0", duration});
    } else {
        argv.insert(argv.end(), {"synth", duration, "sine", "440", "vol", "0.5"});
    }
    return acquire_test::make_fixture(argv);
}

// The process ids whose parent is `parent`, with their command names.
inline std::map<pid_t, std::string> children_of(pid_t parent) {
    std::map<pid_t, std::string> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so split at the last
        // closing parenthesis.
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') {
            children[std::stoi(name)] = stat.substr(open + 1, close - open - 1);
        }
    }
    return children;
}

// The resident memory of a process, from /proc (0 when it is gone).
inline std::int64_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Whether a process (not a zombie) with this id still exists.
inline bool process_alive(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) {
        return false;
    }
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// yt-dlp, ffmpeg and ffprobe children of this test process that are still running.
inline std::vector<std::string> running_helpers() {
    std::vector<std::string> helpers;
    for (const auto& [pid, name] : children_of(getpid())) {
        if (name == "yt-dlp" || name == "ffmpeg" || name == "ffprobe") {
            helpers.push_back(name + " " + std::to_string(pid));
        }
    }
    return helpers;
}

// A headless game whose private directory lives in a scratch temporary directory the test can
// look into, with a scratch directory for fixtures.
class GameWithOwnTemporaryDirectory : public HeadlessGame {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temporary.ok() && fixtures.ok());
        tmpdir_.emplace("TMPDIR", temporary.path().string());
        HeadlessGame::SetUp();
    }

    void TearDown() override {
        HeadlessGame::TearDown();
        if (game) {
            game->audio->cleanup();
        }
        tmpdir_.reset();
    }

    // The game's private directory, or an empty path before the game made it.
    std::filesystem::path private_directory() const {
        const auto found = private_directories_in(temporary.path().string());
        return found.empty() ? std::filesystem::path() : found.front();
    }

    // What the private directory holds but its owner file: nothing between loads.
    std::vector<std::string> leftovers() const { return files_under(private_directory()); }

    ScratchDirectory temporary;
    ScratchDirectory fixtures;

  private:
    std::optional<ScopedEnvironment> tmpdir_;
};

}  // namespace fault_test
