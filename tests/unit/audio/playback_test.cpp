// The output callback's block rules, driven directly, and the position the frame loop reads.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/playback.h"
#include "support/audio_test_signals.h"

namespace {

using audio_test::shared;

// Sample t holds t + 1, so a block shows which samples it carries (0 is silence).
SampleBuffer counting(std::size_t length) {
    SampleBuffer samples(length);
    // A float holds whole numbers exactly up to 2^24, far above the longest buffer here, so blocks
    // can be compared with ==.
    std::iota(samples.begin(), samples.end(), 1.0f);
    return samples;
}

// The block expected from sample `first` on: `count` counting samples, then `zeros` of silence.
// For example, (2048, 452, 572) gives 2049 to 2500 and then 572 zeros, 1,024 in all.
SampleBuffer counting_from(std::size_t first, std::size_t count, std::size_t zeros) {
    SampleBuffer samples(count + zeros, 0.0f);
    std::iota(samples.begin(), samples.begin() + count, static_cast<float>(first + 1));
    return samples;
}

class OutputBlockTest : public testing::Test {
  protected:
    // A playback as play_audio leaves it, without opening an output.
    void start(std::size_t length) {
        engine.set_audio_buffer(shared(counting(length)));
        engine.duration = static_cast<double>(length) / 44100;
        engine.samples_played = 0;
        engine.is_playing = true;
        engine.is_paused = false;
    }

    SampleBuffer next_block() {
        // The filler -1 is neither a counting sample nor silence, so any sample the callback fails
        // to write shows up in the comparison.
        SampleBuffer block(1024, -1.0f);
        engine.fill_output_block(block.data(), block.size(), 0);
        return block;
    }

    AudioEngine engine;
};

TEST_F(OutputBlockTest, ShortLastBlockIsPaddedAndEndsThePlayback) {
    start(2500);
    EXPECT_EQ(next_block(), counting_from(0, 1024, 0));
    EXPECT_EQ(next_block(), counting_from(1024, 1024, 0));
    EXPECT_TRUE(engine.is_playing);
    // After two blocks 2500 - 2048 = 452 samples are left, and 1024 - 452 = 572 zeros fill the
    // block.
    EXPECT_EQ(next_block(), counting_from(2048, 452, 572));
    // The position moves on by the whole block, padding included: 3 * 1024 = 3072, beyond the
    // 2,500 samples there are. Blocks after the end no longer move it.
    EXPECT_EQ(engine.samples_played, 3072);
    EXPECT_FALSE(engine.is_playing);
    EXPECT_EQ(next_block(), SampleBuffer(1024, 0.0f));
    EXPECT_EQ(engine.samples_played, 3072);
}

TEST_F(OutputBlockTest, BufferOfWholeBlocksEndsOnTheSilentBlockAfterIt) {
    start(2048);
    next_block();
    next_block();
    // The second block used up the buffer exactly but was not short, so the playback is still on.
    // Only the next call finds nothing left, and it ends the playback without moving the position.
    EXPECT_TRUE(engine.is_playing);
    EXPECT_EQ(engine.samples_played, 2048);
    EXPECT_EQ(next_block(), SampleBuffer(1024, 0.0f));
    EXPECT_FALSE(engine.is_playing);
    EXPECT_EQ(engine.samples_played, 2048);
}

TEST_F(OutputBlockTest, PausedBlocksAreSilentAndHoldThePosition) {
    start(10'000);
    next_block();
    EXPECT_TRUE(engine.pause_audio());
    EXPECT_EQ(next_block(), SampleBuffer(1024, 0.0f));
    EXPECT_EQ(next_block(), SampleBuffer(1024, 0.0f));
    EXPECT_EQ(engine.samples_played, 1024);
    // False is the result of a resume that worked: the next block goes on at sample 1,024, where
    // the pause began.
    EXPECT_FALSE(engine.resume_audio());
    EXPECT_EQ(next_block(), counting_from(1024, 1024, 0));
}

TEST_F(OutputBlockTest, PauseAfterRunningOutChangesNothing) {
    // With 100 samples the very first block is short and ends the playback, so the pause comes too
    // late to take effect.
    start(100);
    next_block();
    ASSERT_FALSE(engine.is_playing);
    EXPECT_FALSE(engine.pause_audio());
    EXPECT_FALSE(engine.is_paused);
}

TEST_F(OutputBlockTest, BufferReplacedBetweenBlocksIsReadFromThePosition) {
    start(4096);
    next_block();
    engine.set_audio_buffer(shared(SampleBuffer(4096, 0.25f)));
    EXPECT_EQ(next_block(), SampleBuffer(1024, 0.25f));
    engine.release_retired_buffers();
}

TEST_F(OutputBlockTest, PositionIsCappedAtWhatPlaysAndZeroWithoutABuffer) {
    start(2500);
    // Three blocks take samples_played to 3,072, so the 2,500 expected below comes from the cap.
    for (int i = 0; i < 3; ++i) {
        next_block();
    }
    EXPECT_DOUBLE_EQ(engine.get_position(), 2500.0 / 44100);
    // A shorter song published meanwhile (a load that ended during the level) stops nothing.
    engine.duration = 1000.0 / 44100;
    // The cap follows the length of the buffer that plays, not `duration`, which now stands for
    // only 1,000 samples.
    EXPECT_DOUBLE_EQ(engine.get_position(), 2500.0 / 44100);
    engine.samples_played = 1024;
    EXPECT_DOUBLE_EQ(engine.get_position(), 1024.0 / 44100);

    // Without a buffer there is nothing to cap against, and the position reads 0 whatever
    // samples_played holds.
    engine.set_audio_buffer(nullptr);
    engine.samples_played = 5000;
    EXPECT_DOUBLE_EQ(engine.get_position(), 0.0);
}

TEST(PlaybackTest, EmptyBufferDoesNotStart) {
    AudioEngine engine;
    // An arbitrary mark: a start that is refused must leave the old position alone.
    engine.samples_played = 77;
    EXPECT_FALSE(engine.play_audio());
    EXPECT_FALSE(engine.is_playing);
    EXPECT_EQ(engine.samples_played, 77);
    // Stopping must be harmless when nothing was started, and again when already stopped.
    engine.stop_audio();
    engine.stop_audio();
    EXPECT_FALSE(engine.is_playing);
}

TEST(PlaybackTest, StatusFlagsArePrintedByTheFrameLoop) {
    AudioEngine engine;
    engine.set_audio_buffer(shared(SampleBuffer(4096, 0.1f)));
    SampleBuffer block(1024);
    testing::internal::CaptureStdout();
    engine.fill_output_block(block.data(), block.size(), paOutputUnderflow);
    engine.fill_output_block(block.data(), block.size(), 0);
    engine.fill_output_block(block.data(), block.size(), paOutputUnderflow | paPrimingOutput);
    // This call comes before the captured text is read, since the frame loop's read of the
    // position is what prints the statuses. The middle block had no flags and adds no line; the
    // other two appear in the order they were reported.
    engine.get_position();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Audio callback status: output underflow\n"
              "Audio callback status: output underflow, priming output\n");
}

}  // namespace
