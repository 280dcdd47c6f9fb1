// The level clock: the song position the listener hears. The output side reports each block of
// samples it hands over; the frame loop reads the position as the samples handed over minus the
// output's latency, moving with real time from the start of the last block, so that it rises
// between blocks. Lock-free both ways: the output thread never waits for the frame loop.
#pragma once

#include <atomic>
#include <cstdint>

// What the output side last reported, in song samples at 44,100 Hz (or the clock's rate).
struct HandedBlock {
    std::int64_t end_sample = 0;  // the song sample after the last one handed over
    std::int64_t frames = 0;      // samples in that last block (0 before the first)
    std::int64_t latency = 0;     // samples between handing a sample over and hearing it
    std::int64_t time_ns = 0;     // steady-clock time of the hand-over
};

// One reading of the clock, all from the same report.
struct ClockReading {
    double heard = 0;  // samples; what the listener hears now
    std::int64_t handed = 0;
    std::int64_t latency = 0;
};

class PlaybackClock {
  public:
    explicit PlaybackClock(int sample_rate) : sample_rate_(sample_rate) {}

    // Frame loop: a new playback; readings of the one before are forgotten.
    void reset() { floor_ = 0; }
    // Frame loop, before an output starts reporting: it goes on from song sample `first_sample`
    // with `latency` (0 when the output reports it with its blocks). The position never falls
    // below what this playback read before.
    void begin(std::int64_t first_sample, std::int64_t latency, std::int64_t now_ns);
    // Frame loop: no output reports any more; readers fall back to their own count.
    void stop() { running_.store(false); }
    bool running() const { return running_.load(); }

    // Output thread: a block of `frames` samples, continuing from the last one, was handed over
    // at `now_ns` (silence after the song's end counts too: the end is heard through it).
    void advance(std::int64_t frames, std::int64_t now_ns);
    // Output thread: the output has handed over everything before `end_sample`.
    void handed_up_to(std::int64_t end_sample, std::int64_t frames, std::int64_t latency,
                      std::int64_t now_ns);
    // Output thread: its own last report.
    HandedBlock last_report() const;
    // Any thread: the latency of the last report, in samples.
    std::int64_t latency() const { return latency_.load(std::memory_order_relaxed); }

    // Frame loop: the position heard at `now_ns`: from the start of the last block on at real
    // speed, never past the samples handed over minus the latency, never below 0, and never
    // below an earlier reading of this playback.
    ClockReading read(std::int64_t now_ns);
    // Frame loop: what read() returned last.
    ClockReading last_reading() const { return last_reading_; }

  private:
    void publish(const HandedBlock& block);
    HandedBlock snapshot() const;

    const int sample_rate_;
    // A sequence lock: odd while the writer is between its two increments.
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::int64_t> end_sample_{0};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> latency_{0};
    std::atomic<std::int64_t> time_ns_{0};
    std::atomic<bool> running_{false};
    double floor_ = 0;  // frame loop only, as is last_reading_
    ClockReading last_reading_;
};

// Steady-clock nanoseconds, the clock's time base (any thread, also the audio callback).
std::int64_t playback_clock_now_ns();
