// Arrays mapped for themselves: their memory goes back to the system the moment they go, except
// while a Recycling lives, when the next array that fits takes it over (and only what it needs).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/large_memory.h"

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

// Resident memory of this process in bytes.
std::size_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void touch(large_memory::Array<char>& array) {
    for (std::size_t i = 0; i < array.size(); i += 4096) {
        array[i] = 1;
    }
}

TEST(LargeMemoryTest, AnArrayGivesItsMemoryBackWhenItGoes) {
    large_memory::Array<char> array(64 * MIB);
    touch(array);
    const std::size_t with_array = resident_bytes();
    array.reset();
    EXPECT_LT(resident_bytes() + 60 * MIB, with_array);
}

TEST(LargeMemoryTest, WhileRecyclingTheNextArrayThatFitsTakesTheMemoryAndTheRestGoesBack) {
    const std::size_t before = resident_bytes();
    {
        const large_memory::Recycling recycling;
        large_memory::Array<char> first(64 * MIB);
        touch(first);
        const char* memory = first.data();
        first.reset();
        EXPECT_GT(resident_bytes(), before + 60 * MIB) << "kept for the next array";

        large_memory::Array<char> smaller(16 * MIB);
        EXPECT_EQ(smaller.data(), memory);
        EXPECT_LT(resident_bytes(), before + 20 * MIB) << "the surplus went back";
        touch(smaller);
        large_memory::Array<char> larger(32 * MIB);
        EXPECT_NE(larger.data(), memory) << "nothing kept holds it";
    }
    EXPECT_LT(resident_bytes(), before + 4 * MIB) << "all of it back once the recycling ends";
}

}  // namespace
