// DrawingThreadsChoice: the mean work of a window of frames, on both threads, against the two
// thresholds.
#include "shell/drawing_threads.h"

bool DrawingThreadsChoice::after_frame(std::uint64_t work_us, std::uint64_t helper_us) {
    window_us_ += work_us + helper_us;
    if (++window_frames_ < WINDOW_FRAMES) {
        return sharing_;
    }
    const std::uint64_t mean_us = window_us_ / WINDOW_FRAMES;
    if (sharing_ && mean_us < ALONE_BELOW_US) {
        sharing_ = false;
    } else if (!sharing_ && mean_us > SHARE_ABOVE_US) {
        sharing_ = true;
    }
    window_us_ = 0;
    window_frames_ = 0;
    return sharing_;
}
