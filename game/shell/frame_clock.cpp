// FrameClock: the frame cap and the measured frame rate.
#include <SDL.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "shell/frame_clock.h"

namespace {

constexpr int RECENT_FRAMES = 16;

}  // namespace

ClockSource sdl_clock_source() {
    return {[] { return static_cast<std::uint64_t>(SDL_GetTicks64()); },
            [](std::uint32_t ms) { SDL_Delay(ms); }};
}

FrameClock::FrameClock(ClockSource source)
    : source_(std::move(source)), last_tick_ms_(source_.now_ms()), base_ms_(last_tick_ms_) {}

std::uint32_t FrameClock::tick(int fps) {
    std::uint64_t now = source_.now_ms();
    if (fps > 0) {
        if (fps != base_fps_) {
            base_fps_ = fps;
            base_ms_ = last_tick_ms_;
            frames_since_base_ = 0;
        }
        ++frames_since_base_;
        // Whole-millisecond periods would drift (16 ms is 62.5 fps); n * 1000 / fps does not.
        const std::uint64_t deadline = base_ms_ + frames_since_base_ * 1000 / fps;
        if (now < deadline) {
            source_.sleep_ms(static_cast<std::uint32_t>(deadline - now));
            now = source_.now_ms();
        } else if (now - deadline >= static_cast<std::uint64_t>(1000 / fps)) {
            // Far behind (a level start's band filter, say): keep the cap from here on rather
            // than running uncapped until the old deadlines are caught up.
            base_ms_ = now;
            frames_since_base_ = 0;
        }
    }
    const auto elapsed = static_cast<std::uint32_t>(now - last_tick_ms_);
    last_tick_ms_ = now;
    recent_ms_[recent_next_] = elapsed;
    recent_next_ = (recent_next_ + 1) % RECENT_FRAMES;
    recent_count_ = std::min(recent_count_ + 1, RECENT_FRAMES);
    return elapsed;
}

double FrameClock::get_fps() const {
    const std::uint64_t total_ms =
        std::accumulate(recent_ms_, recent_ms_ + recent_count_, std::uint64_t{0});
    if (total_ms == 0) {
        return 0.0;
    }
    return 1000.0 * recent_count_ / static_cast<double>(total_ms);
}
