// Huge-page hints, hinted sample vectors, and arrays mapped for themselves and recycled.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace large_memory {
namespace {

// Maps large blocks straight from the kernel on 2 MiB boundaries and holds on to released ones
// while a Recycling lives. unmap adds to a shared list when the count of Recyclings is above zero,
// map searches that list before asking the kernel, and the last Recycling to end empties it. One
// mutex guards both count and list. map and unmap round lengths the same way, so unmap needs the
// byte count that map was given.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t PAGE = 4096;

// 5,000 bytes become 8,192. Zero counts as one byte and becomes 4,096, since mmap refuses an empty
// length.
std::size_t page_rounded(std::size_t bytes) {
    return (std::max<std::size_t>(bytes, 1) + PAGE - 1) / PAGE * PAGE;
}

struct Mapping {
    void* data;
    std::size_t length;
};

// Mappings unmapped while a Recycling lives.
struct Kept {
    std::mutex lock;
    int recyclings = 0;
    std::vector<Mapping> mappings;
};

// Never destroyed: a loading task may still free arrays while the process exits.
Kept& kept() {
    static Kept& instance = *new Kept;
    return instance;
}

}  // namespace

void prefer_huge_pages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down, so memory outside the range is never hinted. A range
    // from 3 to 7 MiB gives 4 to 6 MiB; one from 1 to 3 MiB gives nothing.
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
    // Writes the zeros into the reserved room, so these first touches come after the hint.
    samples.resize(count, 0.0f);
    return samples;
}

void* map(std::size_t bytes) {
    const std::size_t length = page_rounded(bytes);
    {
        std::lock_guard guard(kept().lock);
        auto& mappings = kept().mappings;
        // The smallest kept mapping that holds the request, its surplus given back.
        auto best = mappings.end();
        for (auto it = mappings.begin(); it != mappings.end(); ++it) {
            if (it->length >= length && (best == mappings.end() || it->length < best->length)) {
                best = it;
            }
        }
        if (best != mappings.end()) {
            auto* data = static_cast<char*>(best->data);
            if (best->length > length) {
                // Cutting from the tail keeps the start on its 2 MiB boundary. A reused block
                // still holds its old contents.
                munmap(data + length, best->length - length);
            }
            mappings.erase(best);
            return data;
        }
    }
    // Over-asked by a huge page and trimmed, so the whole 2 MiB pages start at the array's start.
    void* mapped = mmap(nullptr, length + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    // For 4 MiB, 6 MiB are mapped; if they begin at 3 MiB, the array starts at 4 MiB, and 1 MiB is
    // cut from each end.
    const std::uintptr_t aligned = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (aligned > begin) {
        munmap(mapped, aligned - begin);
    }
    const std::uintptr_t end = begin + length + HUGE_PAGE;
    if (end > aligned + length) {
        munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    prefer_huge_pages(reinterpret_cast<void*>(aligned), length);
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* data, std::size_t bytes) {
    const std::size_t length = page_rounded(bytes);
    {
        std::lock_guard guard(kept().lock);
        if (kept().recyclings > 0) {
            kept().mappings.push_back({data, length});
            return;
        }
    }
    munmap(data, length);
}

Recycling::Recycling() {
    std::lock_guard guard(kept().lock);
    ++kept().recyclings;
}

Recycling::~Recycling() {
    std::vector<Mapping> giving_back;
    {
        std::lock_guard guard(kept().lock);
        if (--kept().recyclings == 0) {
            // Swapped out under the lock and unmapped after it, so other threads do not wait on
            // the munmap calls.
            giving_back.swap(kept().mappings);
        }
    }
    for (const Mapping& mapping : giving_back) {
        munmap(mapping.data, mapping.length);
    }
}

}  // namespace large_memory
