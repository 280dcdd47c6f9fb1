// The audio decoder from arbitrary bytes: whatever lands in the cache file, decoding gives
// samples or an error text, never a crash. The bytes go into an in-memory file that the decoder
// opens by path, as it opens the cache file. Decoded samples must fit their stated width.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio_decoder.h"

namespace {

int memory_file = -1;
std::string memory_file_path;

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_file = memfd_create("fuzz_wav", 0);
    if (memory_file < 0) {
        fail("memfd_create failed");
    }
    memory_file_path = "/proc/self/fd/" + std::to_string(memory_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(memory_file, 0) != 0 ||
        pwrite(memory_file, data, size, 0) != static_cast<ssize_t>(size)) {
        fail("cannot write the in-memory file");
    }
    const audio_decoder::DecodeOutcome outcome =
        audio_decoder::decode_file(memory_file_path, 44100);
    if (!outcome.ok) {
        if (outcome.error.empty()) {
            fail("a failed decode gave no error text");
        }
        return 0;
    }
    const int width = outcome.audio.sample_width;
    if (width != 2 && width != 4) {
        fail("unexpected sample width");
    }
    const std::int64_t limit = std::int64_t{1} << (8 * width - 1);
    for (std::int32_t sample : outcome.audio.samples) {
        if (sample < -limit || sample >= limit) {
            fail("a sample does not fit its width");
        }
    }
    for (float f : audio_decoder::to_unit_floats(outcome.audio.samples, width)) {
        if (!(f >= -1.0f && f < 1.0f)) {
            fail("a sample is outside [-1, 1)");
        }
    }
    return 0;
}
