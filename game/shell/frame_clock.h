// The frame clock: caps the frame rate and measures each frame's elapsed time, reading the time
// from a ClockSource so tests can drive it without wall time.
#pragma once

#include <cstdint>
#include <functional>

// Where a frame clock reads the time and how it waits. SDL's tick counter and SDL_Delay in the
// game; tests put a fake clock here.
struct ClockSource {
    std::function<std::uint64_t()> now_ms;        // milliseconds, never decreasing
    std::function<void(std::uint32_t)> sleep_ms;  // waits about that many milliseconds
};

// SDL_GetTicks64 and SDL_Delay.
ClockSource sdl_clock_source();

// Caps the frame rate and measures each frame's elapsed whole milliseconds. Frame loop only.
class FrameClock {
  public:
    // Starts the clock: the first tick measures from here.
    explicit FrameClock(ClockSource source = sdl_clock_source());
    // Waits so that at most `fps` frames begin per second (deadlines from a base, so the cap
    // does not drift; a frame that overruns by a whole period starts a new base rather than
    // letting the next frames hurry); returns the whole milliseconds since the previous tick,
    // wait included. fps <= 0: no cap.
    std::uint32_t tick(int fps);
    // The measured frame rate in frames per second, averaged over the last 16 frames; 0 before
    // the first tick.
    double get_fps() const;

  private:
    ClockSource source_;
    std::uint64_t last_tick_ms_;
    std::uint64_t base_ms_;                // frame n of the current base may begin at
    std::uint64_t frames_since_base_ = 0;  // base_ms_ + n * 1000 / fps
    int base_fps_ = 0;
    std::uint32_t recent_ms_[16] = {};
    int recent_count_ = 0;
    int recent_next_ = 0;
};
