// Playback arrays replaced while the output callback reads them, as level starts and retries do
// during play: a replaced array is freed only once no block can still be reading it. Under
// AddressSanitizer a block that reads a freed array is reported; without it, the blocks are
// checked against the value every array holds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "support/audio_test_signals.h"

namespace {

constexpr std::size_t SAMPLES = 1 << 18;  // 1 MiB: each a mapping of its own at first
constexpr int SWAPS = 100;

TEST(BufferSwap, ArraysReplacedDuringBlocksAreFreedOnlyAfterTheBlocksThatReadThem) {
    AudioEngine engine;
    engine.set_audio_buffer(audio_test::shared(SampleBuffer(SAMPLES, 0.5f)));
    engine.is_playing = true;
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> blocks{0};
    std::atomic<std::int64_t> wrong_samples{0};
    // The output's thread: block after block, never waiting, each checked against the value
    // every array holds.
    std::thread output([&] {
        std::vector<float> block(1024);
        while (!done) {
            engine.samples_played = static_cast<std::int64_t>(blocks % (SAMPLES / 1024)) * 1024;
            engine.fill_output_block(block.data(), block.size(), 0);
            for (const float sample : block) {
                wrong_samples += sample != 0.5f;
            }
            ++blocks;
        }
    });
    // The frame loop: a new array per level start, the retired ones released after each frame.
    for (int swap = 0; swap < SWAPS; ++swap) {
        engine.set_audio_buffer(audio_test::shared(SampleBuffer(SAMPLES, 0.5f)));
        engine.release_retired_buffers();
    }
    done = true;
    output.join();
    engine.release_retired_buffers();
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(wrong_samples, 0);
}

}  // namespace
