// The level clock on a timeline of its own: what it reads between blocks, at its limits, across
// a hand-over between outputs, and while a writer thread reports blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/playback_clock.h"

namespace {

constexpr int RATE = 44100;
constexpr std::int64_t MS = 1'000'000;  // nanoseconds
constexpr std::int64_t BLOCK = 1024;
constexpr std::int64_t START_NS = 5'000 * MS;

// Nanoseconds after START_NS at which `samples` samples play at RATE.
std::int64_t after(double samples) {
    return START_NS + static_cast<std::int64_t>(samples * 1e9 / RATE);
}

class PlaybackClockTest : public testing::Test {
  protected:
    void begin(std::int64_t latency) {
        clock.reset();
        clock.begin(0, latency, START_NS);
    }
    PlaybackClock clock{RATE};
};

TEST_F(PlaybackClockTest, ReadingsBetweenBlocksFollowRealTimeUpToTheHandedSamplesLessLatency) {
    begin(256);
    clock.advance(BLOCK, START_NS);  // the first block: samples 0-1,023
    struct Case {
        double at_samples;  // reading time, in samples after the block
        double heard;
    };
    // From the block's start at real speed, less the latency; held at 1,024 - 256 once the block
    // has played out.
    const std::vector<Case> cases = {
        {0, 0}, {100, 0}, {256, 0}, {300, 44}, {1000, 744}, {1024, 768}, {2000, 768}, {9000, 768},
    };
    for (const Case& c : cases) {
        const ClockReading reading = clock.read(after(c.at_samples));
        EXPECT_NEAR(reading.heard, c.heard, 0.5) << "at " << c.at_samples;
        EXPECT_EQ(reading.handed, BLOCK);
        EXPECT_EQ(reading.latency, 256);
    }
}

TEST_F(PlaybackClockTest, ReadingsAtAFrameRateRiseEveryFrameWhileBlocksComeOnTime) {
    begin(BLOCK);
    const double frame_samples = RATE / 60.0;
    const double block_samples = static_cast<double>(BLOCK);
    double previous = -1;
    int next_block = 0;
    for (int frame = 1; frame <= 600; ++frame) {
        const double now = frame * frame_samples;
        while (next_block * block_samples <= now) {
            clock.advance(BLOCK, after(next_block * block_samples));
            ++next_block;
        }
        const ClockReading reading = clock.read(after(now));
        if (reading.heard > 0) {
            EXPECT_GT(reading.heard, previous) << "frame " << frame;
        }
        EXPECT_LE(reading.heard, static_cast<double>(reading.handed - reading.latency) + 1e-9);
        previous = reading.heard;
    }
    EXPECT_GT(previous, 600 * frame_samples - 3 * block_samples);
}

TEST_F(PlaybackClockTest, NeverBackwardsAcrossAHandOverAndForgetsOnReset) {
    begin(0);
    clock.advance(BLOCK, START_NS);
    clock.advance(BLOCK, after(BLOCK));
    const double before = clock.read(after(2 * BLOCK)).heard;
    EXPECT_NEAR(before, 2 * BLOCK, 0.5);
    // Another output goes on from the same sample, with its own latency still unknown and then
    // reported larger: the reading holds instead of stepping back.
    clock.begin(2 * BLOCK, 0, after(2 * BLOCK));
    clock.handed_up_to(3 * BLOCK, BLOCK, 2 * BLOCK, after(2 * BLOCK));
    EXPECT_DOUBLE_EQ(clock.read(after(2 * BLOCK + 10)).heard, before);
    EXPECT_DOUBLE_EQ(clock.read(after(5 * BLOCK)).heard, before);
    clock.handed_up_to(5 * BLOCK, 2 * BLOCK, 2 * BLOCK, after(5 * BLOCK));
    EXPECT_NEAR(clock.read(after(7 * BLOCK)).heard, 5 * BLOCK - 2 * BLOCK, 0.5);

    clock.reset();
    clock.begin(0, BLOCK, after(8 * BLOCK));
    EXPECT_DOUBLE_EQ(clock.read(after(8 * BLOCK)).heard, 0.0);
}

TEST_F(PlaybackClockTest, AReadingTimedBeforeTheLastReportCountsFromThatReport) {
    begin(0);
    clock.advance(BLOCK, after(2 * BLOCK));
    clock.advance(BLOCK, after(3 * BLOCK));
    EXPECT_DOUBLE_EQ(clock.read(after(2.5 * BLOCK)).heard, BLOCK);
}

TEST_F(PlaybackClockTest, StopsAndRunsOnlyWhileAnOutputReports) {
    EXPECT_FALSE(clock.running());
    begin(BLOCK);
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.latency(), BLOCK);
    clock.stop();
    EXPECT_FALSE(clock.running());
}

// A writer thread reports blocks as fast as it can while the reader checks that every reading
// comes from one whole report: each report's latency is a function of its end (run under
// ThreadSanitizer too).
TEST_F(PlaybackClockTest, EveryReadingComesFromOneWholeReport) {
    const auto latency_of = [](std::int64_t end) { return (end / BLOCK) % 5 * 100; };
    begin(latency_of(0));
    std::atomic<bool> reading_done{false};
    std::thread writer([&] {
        for (std::int64_t end = BLOCK; !reading_done; end += BLOCK) {
            clock.handed_up_to(end, BLOCK, latency_of(end), playback_clock_now_ns());
        }
    });
    double previous = 0;
    for (int i = 0; i < 200'000; ++i) {
        const ClockReading reading = clock.read(playback_clock_now_ns());
        ASSERT_EQ(reading.latency, latency_of(reading.handed));
        ASSERT_GE(reading.heard, previous);
        previous = reading.heard;
    }
    reading_done = true;
    writer.join();
}

}  // namespace
