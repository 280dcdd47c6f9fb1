// A file read behind its writer: every byte arrives in order while the writer goes on and renames
// the file at its end; a writer that starts over, fails, writes past the bound or is stopped
// leaves a reading that does not count as the whole file, and a stop ends a waiting read.
#include "platform/files/growing_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;

// What the writer does after its first half: finish normally, start the file over, fail, or
// write more than the reader's bound.
enum class WriterEnd { renames, starts_over, fails, overruns };

struct Reading {
    std::string bytes;
    bool whole = false;
};

Reading read_behind_writer(WriterEnd end) {
    ScratchDirectory scratch;
    const std::string partial = scratch.file("song.part");
    const std::string finished = scratch.file("song");
    std::string content;
    for (int i = 0; i < 200'000; ++i) {
        content.push_back(static_cast<char>(i % 251));
    }
    GrowingFile file(
        [&partial] { return std::filesystem::exists(partial) ? partial : std::string(); },
        static_cast<std::int64_t>(content.size()), nullptr);
    std::thread writer([&] {
        std::this_thread::sleep_for(30ms);  // the reader looks before the file exists
        std::ofstream out(partial, std::ios::binary);
        for (std::size_t at = 0; at < content.size() / 2; at += 10'000) {
            out.write(content.data() + at, 10'000).flush();
            std::this_thread::sleep_for(2ms);
        }
        if (end == WriterEnd::fails) {
            file.writer_finished("");
            return;
        }
        if (end == WriterEnd::starts_over) {
            std::this_thread::sleep_for(50ms);  // the reader has caught up with the first half
            out.close();
            out.open(partial, std::ios::binary | std::ios::trunc);
            out.write(content.data(), 1000).flush();
            std::this_thread::sleep_for(50ms);
        }
        const std::size_t from = end == WriterEnd::starts_over ? 1000 : content.size() / 2;
        out.write(content.data() + from, static_cast<std::streamsize>(content.size() - from));
        if (end == WriterEnd::overruns) {
            out.write("x", 1);
        }
        out.close();
        std::filesystem::rename(partial, finished);
        file.writer_finished(finished);
    });
    Reading reading;
    const std::atomic<bool> never{false};
    char buffer[4096];
    for (std::size_t got; (got = file.read(buffer, never)) > 0;) {
        reading.bytes.append(buffer, got);
    }
    writer.join();
    reading.whole = file.read_whole_file();
    if (reading.whole) {
        EXPECT_EQ(reading.bytes, content);
    }
    return reading;
}

TEST(GrowingFile, OnlyAFileReadWholeBehindItsWriterCounts) {
    struct Case {
        const char* name;
        WriterEnd end;
        bool whole;
    };
    for (const Case& c : {Case{"written and renamed", WriterEnd::renames, true},
                          Case{"started over", WriterEnd::starts_over, false},
                          Case{"writer failed", WriterEnd::fails, false},
                          Case{"grew past the bound", WriterEnd::overruns, false}}) {
        const Reading reading = read_behind_writer(c.end);
        EXPECT_EQ(reading.whole, c.whole) << c.name;
        EXPECT_FALSE(reading.bytes.empty()) << c.name << ": nothing was read while it was written";
    }
}

TEST(GrowingFile, AStopEndsAReadThatWaitsForBytes) {
    ScratchDirectory scratch;
    std::ofstream(scratch.file("song.part")) << "a start";
    std::atomic<bool> stop{false};
    GrowingFile file([&scratch] { return scratch.file("song.part"); }, 1 << 20, &stop);
    const std::atomic<bool> never{false};
    char buffer[64];
    ASSERT_EQ(file.read(buffer, never), 7u);
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    const auto waited_from = std::chrono::steady_clock::now();
    EXPECT_EQ(file.read(buffer, never), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - waited_from, 1s);
    stopper.join();
    file.writer_finished(scratch.file("song.part"));
    EXPECT_FALSE(file.read_whole_file());
}

}  // namespace
