// Large arrays (whole songs, their spectra and the transforms' working grids, tens to hundreds of
// megabytes) backed by transparent huge pages where the kernel offers them on request: first
// touches of 4 KiB pages cost about 30 us each on the virtual machines we run on, so a 42 MB array
// took over 300 ms to fill, against about 10 ms with 2 MiB pages.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace large_memory {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages; a
// hint only, harmless where it is refused. Call before the memory is first written (any thread).
void prefer_huge_pages(void* data, std::size_t bytes);

// An empty vector with room for `count` samples, hinted and not yet touched, so samples appended
// up to that count neither move nor cost 4 KiB page faults (any thread).
std::vector<float> reserved_samples(std::size_t count);

// `count` samples of zero in memory with the huge-page hint (any thread).
std::vector<float> zeroed_samples(std::size_t count);

// `bytes` bytes mapped for the caller alone (contents unspecified), with the huge-page hint;
// throws std::bad_alloc when the system refuses them. unmap gives them back to the system at
// once, which the allocator does not promise for a freed block, or, while a Recycling lives, keeps
// them for the next map that fits (any thread).
void* map(std::size_t bytes);
void unmap(void* data, std::size_t bytes);

// While one lives, unmapped memory is kept and handed to the next map it can hold, its surplus
// given back: a stage that follows another reuses its pages instead of faulting fresh ones in,
// which costs about a millisecond per 2 MiB page here. Everything kept is given back when the
// last one ends (any thread).
class Recycling {
  public:
    Recycling();
    ~Recycling();
    Recycling(const Recycling&) = delete;
    Recycling& operator=(const Recycling&) = delete;
};

// A working array of `count` values of T (contents unspecified until written) in memory of its
// own, given back when the array goes, so a long song's working memory never lingers after its
// analysis. Move-only; T must be trivially copyable.
template <typename T>
class Array {
  public:
    Array() = default;
    explicit Array(std::size_t count)
        : data_(static_cast<T*>(map(count * sizeof(T)))), size_(count) {}
    ~Array() { reset(); }
    Array(Array&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    // Gives the memory back now.
    void reset() {
        if (data_) {
            unmap(data_, size_ * sizeof(T));
        }
        data_ = nullptr;
        size_ = 0;
    }
    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace large_memory
