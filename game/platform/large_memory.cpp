#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace large_memory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallAlignment = 64;

// Reserves room for `count` samples without touching it, then hints it.
SampleBuffer reserved_samples(std::size_t count) {
    SampleBuffer samples;
    samples.reserve(count);
    prefer_huge_pages(samples.data(), count * sizeof(float));
    return samples;
}

}  // namespace

void prefer_huge_pages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

void* allocate(std::size_t bytes) {
    if (bytes < kHugePage) {
        return std::aligned_alloc(
            kSmallAlignment, (bytes + kSmallAlignment - 1) / kSmallAlignment * kSmallAlignment);
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory) {
        prefer_huge_pages(memory, rounded);
    }
    return memory;
}

SampleBuffer zeroed_samples(std::size_t count) {
    SampleBuffer samples = reserved_samples(count);
    samples.resize(count, 0.0f);
    return samples;
}

SampleBuffer copy_of(const SampleBuffer& samples) {
    SampleBuffer copy = reserved_samples(samples.size());
    copy.assign(samples.begin(), samples.end());
    return copy;
}

}  // namespace large_memory
