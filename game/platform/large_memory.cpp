// Huge-page hints, hinted sample vectors and arrays mapped for themselves.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace large_memory {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

void prefer_huge_pages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

std::vector<float> reserved_samples(std::size_t count) {
    std::vector<float> samples;
    samples.reserve(count);
    prefer_huge_pages(samples.data(), count * sizeof(float));
    return samples;
}

std::vector<float> zeroed_samples(std::size_t count) {
    std::vector<float> samples = reserved_samples(count);
    samples.resize(count, 0.0f);
    return samples;
}

void* map_zeroed(std::size_t bytes) {
    // Over-asked by a huge page and trimmed, so the whole 2 MiB pages start at the array's start.
    const std::size_t length = std::max<std::size_t>(bytes, 1);
    void* mapped = mmap(nullptr, length + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (aligned > begin) {
        munmap(mapped, aligned - begin);
    }
    const std::uintptr_t end = begin + length + HUGE_PAGE;
    const std::uintptr_t kept_end = (aligned + length + 4095) & ~std::uintptr_t{4095};
    if (end > kept_end) {
        munmap(reinterpret_cast<void*>(kept_end), end - kept_end);
    }
    prefer_huge_pages(reinterpret_cast<void*>(aligned), length);
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* data, std::size_t bytes) {
    munmap(data, std::max<std::size_t>(bytes, 1));
}

}  // namespace large_memory
