// The frame clock's arithmetic on a fake time source: the cap, its drift, overruns, and the
// measured frame rate. No wall time is involved.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/game.h"

namespace {

// Time moves only when a frame "works" or the clock waits.
struct FakeTime {
    std::uint64_t now_ms = 0;
    ClockSource source() {
        return {[this] { return now_ms; }, [this](std::uint32_t ms) { now_ms += ms; }};
    }
};

TEST(FrameClock, SixtyCappedFramesTakeOneSecondWithoutDrift) {
    FakeTime time;
    FrameClock clock(time.source());
    std::vector<std::uint64_t> frame_starts;
    std::uint64_t total_ms = 0;
    for (int frame = 0; frame < 600; ++frame) {
        time.now_ms += 3;  // a frame's own work, well under the period
        const std::uint32_t elapsed = clock.tick(60);
        EXPECT_GE(elapsed, 16u);
        EXPECT_LE(elapsed, 17u);
        total_ms += elapsed;
        frame_starts.push_back(time.now_ms);
    }
    EXPECT_EQ(total_ms, 10000u);
    // At most 60 frames begin in any second.
    for (std::size_t frame = 60; frame < frame_starts.size(); ++frame) {
        EXPECT_GE(frame_starts[frame] - frame_starts[frame - 60], 1000u) << "frame " << frame;
    }
}

TEST(FrameClock, TheFirstTickMeasuresFromTheStartOfTheClock) {
    FakeTime time;
    time.now_ms = 5000;
    FrameClock clock(time.source());
    time.now_ms += 40;
    EXPECT_EQ(clock.tick(60), 40u);
}

TEST(FrameClock, AnOverrunFrameIsNotFollowedByHurriedFrames) {
    FakeTime time;
    FrameClock clock(time.source());
    time.now_ms += 100;  // e.g. a level start filtering the song
    EXPECT_EQ(clock.tick(60), 100u);
    for (int frame = 0; frame < 5; ++frame) {
        time.now_ms += 1;
        EXPECT_GE(clock.tick(60), 16u) << "frame " << frame << " after the overrun";
    }
}

TEST(FrameClock, NoCapWithoutAPositiveRate) {
    FakeTime time;
    FrameClock clock(time.source());
    time.now_ms += 2;
    EXPECT_EQ(clock.tick(0), 2u);
    EXPECT_EQ(clock.tick(0), 0u);
}

TEST(FrameClock, MeasuredRateAveragesTheRecentFrames) {
    FakeTime time;
    FrameClock clock(time.source());
    EXPECT_DOUBLE_EQ(clock.get_fps(), 0.0);

    for (int frame = 0; frame < 60; ++frame) {
        clock.tick(60);
    }
    EXPECT_NEAR(clock.get_fps(), 60.0, 0.5);

    for (int frame = 0; frame < 16; ++frame) {
        time.now_ms += 40;
        clock.tick(60);
    }
    EXPECT_DOUBLE_EQ(clock.get_fps(), 25.0) << "only the last 16 frames count";
}

}  // namespace
