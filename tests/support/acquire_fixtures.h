// Helpers of the acquisition and live stream tests: fixture directories (optionally served by
// the loopback HTTP server), fixtures made with sox and ffmpeg, a tone detector, environment
// overrides and bounded waits.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_buffers.h"
#include "platform/programs/subprocess.h"
#include "support/scratch_directory.h"

namespace acquire_test {

// Where the loopback HTTP server serves from, or absent when the test run has none.
struct HttpServer {
    std::string root;
    std::string url;
};

inline std::optional<HttpServer> http_server() {
    const char* root = std::getenv("VANTORIX_TEST_HTTP_ROOT");
    const char* url = std::getenv("VANTORIX_TEST_HTTP_URL");
    if (root == nullptr || url == nullptr || *root == '\0' || *url == '\0') {
        return std::nullopt;
    }
    return HttpServer{root, url};
}

// Runs a fixture-making program; the test fails with its error output when it fails.
inline bool make_fixture(const std::vector<std::string>& argv) {
    const subprocess::RunResult run =
        subprocess::run_to_completion({argv, "", subprocess::ErrorOutput::capture});
    EXPECT_TRUE(run.status.succeeded())
        << argv.front() << ": " << run.start_error << run.error_output;
    return run.status.succeeded();
}

// sox synthesis of a sine per channel ("sine 100 sine 3000" for two channels).
inline bool make_tone_wav(const std::string& path, int rate, int channels, double seconds,
                          const std::vector<double>& frequencies) {
    std::vector<std::string> argv{
        "sox", "-n", "-r",    std::to_string(rate),   "-c", std::to_string(channels), "-b",
        "16",  path, "synth", std::to_string(seconds)};
    for (double frequency : frequencies) {
        argv.insert(argv.end(), {"sine", std::to_string(frequency)});
    }
    argv.insert(argv.end(), {"vol", "0.5"});
    return make_fixture(argv);
}

inline bool convert_with_ffmpeg(const std::string& from, const std::string& to) {
    return make_fixture({"ffmpeg", "-loglevel", "error", "-y", "-i", from, to});
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Polls until the condition holds, for at most `limit`; returns whether it came to hold.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace acquire_test
