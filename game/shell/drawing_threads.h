// Whether the frame's drawing takes the helper thread. One thread draws a cheap frame for less CPU
// time than two, whose hand-overs and shared memory traffic cost more than the second core saves;
// a slow CPU needs both to keep 60 frames a second. Frame loop only.
#pragma once

#include <cstdint>

class DrawingThreadsChoice {
  public:
    // Mean work per frame, over a window of frames, beyond which one thread takes the helper,
    // and below which two threads let it go. Alone up to 10 ms, a frame keeps 60 a second with
    // room for the present; two threads do a frame in 55-90 % of one thread's time, so a frame
    // that switches over lands between the two thresholds and stays.
    static constexpr std::uint32_t SHARE_ABOVE_US = 10000;
    static constexpr std::uint32_t ALONE_BELOW_US = 5000;
    static constexpr int WINDOW_FRAMES = 30;

    // The work of one frame that the helper may share (events, update and drawing; not the
    // present, nor the wait for the next frame), in microseconds. Returns whether the frames
    // after it share their drawing.
    bool after_frame(std::uint64_t work_us);
    bool sharing() const { return sharing_; }

  private:
    // As before any frame is measured: a slow CPU keeps 60 frames a second from the start.
    bool sharing_ = true;
    std::uint64_t window_us_ = 0;
    int window_frames_ = 0;
};
