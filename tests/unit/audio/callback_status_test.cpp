// The output callback's status flags reach the console once per change of status, with the count
// of blocks a repeated status lasted, however many blocks carry it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/playback.h"
#include "support/audio_test_signals.h"

namespace {

using audio_test::shared;

struct StatusCase {
    const char* name;
    std::vector<unsigned long> blocks;  // each block's status flags, 0 for none
    const char* printed;                // by the frame loop, then by stop_audio
};

TEST(CallbackStatus, PrintedOncePerChangeWithTheCountOfRepeats) {
    const StatusCase cases[] = {
        {"one flagged block", {paOutputUnderflow}, "Audio callback status: output underflow\n"},
        {"a run of one status, clean blocks between",
         {paOutputUnderflow, paOutputUnderflow, 0, paOutputUnderflow, 0},
         "Audio callback status: output underflow\n"
         "Audio callback status: output underflow, in 3 blocks\n"},
        {"two statuses taking turns",
         {paInputOverflow | paOutputUnderflow, paInputOverflow | paOutputUnderflow, paPrimingOutput,
          paInputOverflow | paOutputUnderflow},
         "Audio callback status: input overflow, output underflow\n"
         "Audio callback status: input overflow, output underflow, in 2 blocks\n"
         "Audio callback status: priming output\n"
         "Audio callback status: input overflow, output underflow\n"},
        {"no flags", {0, 0, 0}, ""},
    };
    for (const StatusCase& status_case : cases) {
        SCOPED_TRACE(status_case.name);
        AudioEngine engine;
        engine.set_audio_buffer(shared(SampleBuffer(4096, 0.1f)));
        SampleBuffer block(1024);
        testing::internal::CaptureStdout();
        for (const unsigned long flags : status_case.blocks) {
            engine.fill_output_block(block.data(), block.size(), flags);
            // The frame loop reads the clock between blocks or after several: either way.
            if (flags == paPrimingOutput) {
                engine.get_position();
            }
        }
        engine.get_position();
        engine.stop_audio();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), status_case.printed);
    }
}

// Ten thousand flagged blocks (a server far behind for minutes) print two lines, not ten
// thousand, even when the frame loop reads them a few at a time.
TEST(CallbackStatus, AStatusThatLastsPrintsItsCountOnce) {
    AudioEngine engine;
    engine.set_audio_buffer(shared(SampleBuffer(4096, 0.1f)));
    SampleBuffer block(1024);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10'000; ++i) {
        engine.fill_output_block(block.data(), block.size(), paOutputUnderflow);
        if (i % 7 == 0) {
            engine.get_position();
        }
    }
    engine.get_position();
    engine.stop_audio();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Audio callback status: output underflow\n"
              "Audio callback status: output underflow, in 10000 blocks\n");
}

}  // namespace
