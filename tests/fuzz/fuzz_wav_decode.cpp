// The audio decoder from arbitrary bytes: whatever lands in the cache file, decoding gives
// samples or an error text, never a crash. The bytes go into an in-memory file that the decoder
// opens by path, as it opens the cache file. Decoded samples must lie in [-1, 1), and no song
// longer than the limit is accepted.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio_decoder.h"

namespace {

// Short, so a header claiming a long song reaches the limit quickly.
constexpr double LONGEST_SECONDS = 60;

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
        audio_decoder::decode_file(memory_file_path, 44100, LONGEST_SECONDS);
    if (!outcome.ok) {
        if (outcome.error.empty()) {
            fail("a failed decode gave no error text");
        }
        if (!outcome.samples.empty()) {
            fail("a failed decode handed out samples");
        }
        return 0;
    }
    if (outcome.samples.size() > static_cast<std::size_t>(LONGEST_SECONDS * 44100)) {
        fail("a song longer than the limit was accepted");
    }
    for (float f : outcome.samples) {
        if (!(f >= -1.0f && f < 1.0f)) {
            fail("a sample is outside [-1, 1)");
        }
    }
    return 0;
}
