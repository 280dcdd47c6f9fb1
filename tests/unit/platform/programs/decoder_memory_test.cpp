// ffmpeg and ffprobe past their memory limit, shown by a stand-in that allocates past it under
// the same confinement: the failure says the input was too large to read, where one that fails
// small stays an unreadable input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/programs/audio_converter.h"
#include "platform/programs/audio_probe.h"
#include "support/scratch_directory.h"

namespace {

TEST(DecoderMemory, AConversionOrProbePastItsLimitIsToldFromAnUnreadableFile) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    std::ofstream(scratch.file("song.wav")) << "RIFF";
    const struct {
        const char* name;
        const char* body;
        bool out_of_memory;
    } cases[] = {
        // Four times the children's 1 GiB data limit, at once.
        {"allocates past the limit", "exec python3 -c 'x = bytearray(4 << 30)'", true},
        {"fails small", "echo 'Invalid data found when processing input' >&2; exit 1", false},
    };
    for (const auto& c : cases) {
        const std::string stand_in = scratch.file("stand-in");
        std::ofstream(stand_in) << "#!/bin/sh\n" << c.body << "\n";
        std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);

        audio_converter::Settings conversion;
        conversion.program = stand_in;
        const auto converted = audio_converter::convert_to_wav(scratch.file("song.wav"),
                                                               scratch.file("out.wav"), conversion);
        ASSERT_TRUE(converted) << c.name;
        EXPECT_EQ(converted->kind, c.out_of_memory ? audio_converter::FailureKind::too_much_memory
                                                   : audio_converter::FailureKind::unreadable)
            << c.name << ": " << converted->text;

        audio_probe::Settings probing;
        probing.program = stand_in;
        probing.working_directory = scratch.path().string();
        const audio_probe::Outcome probed = audio_probe::probe(scratch.file("song.wav"), probing);
        EXPECT_FALSE(probed.tags) << c.name;
        EXPECT_EQ(probed.failure.kind, c.out_of_memory ? audio_probe::FailureKind::too_much_memory
                                                       : audio_probe::FailureKind::unreadable)
            << c.name << ": " << probed.failure.text;
    }
}

}  // namespace
