// DrawingThreadsChoice: the mean work of a window of frames against the two thresholds.
#include "shell/drawing_threads.h"

bool DrawingThreadsChoice::after_frame(std::uint64_t work_us, std::uint64_t helper_us) {
    window_work_us_ += work_us;
    window_helper_us_ += helper_us;
    if (++window_frames_ < WINDOW_FRAMES) {
        return sharing_;
    }
    if (sharing_ && (window_work_us_ + window_helper_us_) / WINDOW_FRAMES < ALONE_BELOW_US) {
        sharing_ = false;
    } else if (!sharing_ && window_work_us_ / WINDOW_FRAMES > SHARE_ABOVE_US) {
        sharing_ = true;
    }
    window_work_us_ = 0;
    window_helper_us_ = 0;
    window_frames_ = 0;
    return sharing_;
}
