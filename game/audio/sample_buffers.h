// Immutable sample arrays published whole by one atomic exchange.
//
// Readers on ordinary threads take a shared reference (load) and keep the array alive for as
// long as they work on it. The real-time audio callback must not touch reference counts (dropping
// the last one would free a 40 MB array on the audio thread), so it reads through a plain atomic
// pointer inside enter/exit brackets; arrays replaced meanwhile are retired and freed later by
// release_retired() on the frame loop, once no callback that could have seen them is running.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using SampleBuffer = std::vector<float>;
using SharedSamples = std::shared_ptr<const SampleBuffer>;

class SampleSlot {
  public:
    SampleSlot() : current_(std::make_shared<const SampleBuffer>()) { raw_.store(current_.get()); }

    // Any thread but the audio callback: a reference to the current array (never null).
    SharedSamples load() const {
        std::lock_guard guard(lock_);
        return current_;
    }

    // Any thread: publishes a new array (null means empty); the old one is retired.
    void store(SharedSamples samples) {
        if (!samples) {
            samples = std::make_shared<const SampleBuffer>();
        }
        std::lock_guard guard(lock_);
        raw_.store(samples.get());
        retired_.push_back({std::move(current_), callback_entries_.load()});
        current_ = std::move(samples);
    }

    // Audio callback only: brackets every read of the raw array.
    const SampleBuffer* enter_callback() {
        callback_entries_.fetch_add(1);
        return raw_.load();
    }
    void exit_callback() { callback_exits_.fetch_add(1); }

    // Frame loop: frees retired arrays that no running callback can still be reading.
    void release_retired() {
        std::vector<Retired> freeing;
        {
            std::lock_guard guard(lock_);
            const std::uint64_t exits = callback_exits_.load();
            for (auto it = retired_.begin(); it != retired_.end();) {
                if (exits >= it->entries_at_retire) {
                    freeing.push_back(std::move(*it));
                    it = retired_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Arrays are freed here, outside the lock.
    }

  private:
    struct Retired {
        SharedSamples samples;
        std::uint64_t entries_at_retire;
    };
    mutable std::mutex lock_;
    SharedSamples current_;
    std::atomic<const SampleBuffer*> raw_{nullptr};
    std::vector<Retired> retired_;
    std::atomic<std::uint64_t> callback_entries_{0};
    std::atomic<std::uint64_t> callback_exits_{0};
};
