// The level clock: a sequence lock over the last block report, and the heard position.
#include "audio/playback_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr double NS_PER_SECOND = 1e9;
// A reader that finds the writer mid-report this often in a row lets it run first.
constexpr int SPINS_BEFORE_YIELD = 64;

}  // namespace

std::int64_t playback_clock_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PlaybackClock::begin(std::int64_t first_sample, std::int64_t latency, std::int64_t now_ns) {
    publish({first_sample, 0, latency, now_ns});
    running_.store(true);
}

void PlaybackClock::advance(std::int64_t frames, std::int64_t now_ns) {
    const HandedBlock last = last_report();
    publish({last.end_sample + frames, frames, last.latency, now_ns});
}

void PlaybackClock::handed_up_to(std::int64_t end_sample, std::int64_t frames, std::int64_t latency,
                                 std::int64_t now_ns) {
    publish({end_sample, frames, latency, now_ns});
}

HandedBlock PlaybackClock::last_report() const {
    return {end_sample_.load(std::memory_order_relaxed), frames_.load(std::memory_order_relaxed),
            latency_.load(std::memory_order_relaxed), time_ns_.load(std::memory_order_relaxed)};
}

void PlaybackClock::publish(const HandedBlock& block) {
    const std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    end_sample_.store(block.end_sample, std::memory_order_relaxed);
    frames_.store(block.frames, std::memory_order_relaxed);
    latency_.store(block.latency, std::memory_order_relaxed);
    time_ns_.store(block.time_ns, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

HandedBlock PlaybackClock::snapshot() const {
    for (int attempt = 1;; ++attempt) {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        const HandedBlock block = last_report();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && sequence_.load(std::memory_order_relaxed) == before) {
            return block;
        }
        if (attempt % SPINS_BEFORE_YIELD == 0) {
            std::this_thread::yield();
        }
    }
}

ClockReading PlaybackClock::read(std::int64_t now_ns) {
    const HandedBlock block = snapshot();
    // A block reported after `now_ns` was taken (the reader was held up) has been handed over all
    // the same: it counts from its own time.
    const double since_block =
        std::max(0.0, static_cast<double>(now_ns - block.time_ns) / NS_PER_SECOND);
    const double handed_by_now =
        std::min(static_cast<double>(block.end_sample),
                 static_cast<double>(block.end_sample - block.frames) + since_block * sample_rate_);
    floor_ = std::max({floor_, handed_by_now - static_cast<double>(block.latency), 0.0});
    last_reading_ = {floor_, block.end_sample, block.latency};
    return last_reading_;
}
