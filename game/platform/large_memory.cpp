// Aligned allocations with the transparent-huge-page hint.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace large_memory {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t SMALL_ALIGNMENT = 64;

// Reserves room for `count` samples without touching it, then hints it.
std::vector<float> reserved_samples(std::size_t count) {
    std::vector<float> samples;
    samples.reserve(count);
    prefer_huge_pages(samples.data(), count * sizeof(float));
    return samples;
}

}  // namespace

void prefer_huge_pages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

void* allocate(std::size_t bytes) {
    if (bytes < HUGE_PAGE) {
        return std::aligned_alloc(
            SMALL_ALIGNMENT, (bytes + SMALL_ALIGNMENT - 1) / SMALL_ALIGNMENT * SMALL_ALIGNMENT);
    }
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* memory = std::aligned_alloc(HUGE_PAGE, rounded);
    if (memory) {
        prefer_huge_pages(memory, rounded);
    }
    return memory;
}

std::vector<float> zeroed_samples(std::size_t count) {
    std::vector<float> samples = reserved_samples(count);
    samples.resize(count, 0.0f);
    return samples;
}

std::vector<float> copy_of(const std::vector<float>& samples) {
    std::vector<float> copy = reserved_samples(samples.size());
    copy.assign(samples.begin(), samples.end());
    return copy;
}

}  // namespace large_memory
