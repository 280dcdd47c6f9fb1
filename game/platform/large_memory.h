// Large arrays (whole songs and their spectra, tens of megabytes) backed by transparent huge pages
// where the kernel offers them on request: first touches of 4 KiB pages cost about 30 us each on
// the virtual machines we run on, so a 42 MB array took over 300 ms to fill, against about 10 ms
// with 2 MiB pages.
#pragma once

#include <cstddef>
#include <vector>

namespace large_memory {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages; a
// hint only, harmless where it is refused. Call before the memory is first written (any thread).
void prefer_huge_pages(void* data, std::size_t bytes);

// Uninitialised memory of `bytes` bytes aligned to at least 64 bytes, with the huge-page hint when
// large; release with std::free (any thread).
void* allocate(std::size_t bytes);

// `count` samples of zero, or a copy of `samples`, in memory with the huge-page hint (any thread).
std::vector<float> zeroed_samples(std::size_t count);
std::vector<float> copy_of(const std::vector<float>& samples);

}  // namespace large_memory
