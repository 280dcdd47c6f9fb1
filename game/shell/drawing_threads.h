// Whether the frame's drawing takes the helper thread. One thread draws a cheap frame for less CPU
// time than two, whose hand-overs and shared memory traffic cost more than the second core saves;
// a slow CPU needs both to keep 60 frames a second. Frame loop only.
#pragma once

#include <cstdint>

class DrawingThreadsChoice {
  public:
    // The mean work per frame of the frame loop and the helper together, over a window of frames,
    // is weighed against two thresholds. Beyond this one, one thread takes the helper: alone up to
    // 10 ms, a frame keeps 60 a second with room for the present.
    static constexpr std::uint32_t SHARE_ABOVE_US = 10000;
    // Below this one, two threads let the helper go. Together they spend at least what one thread
    // alone would, so a frame that goes back to one thread stays below SHARE_ABOVE_US there and the
    // choice does not flip back and forth. The frame loop's own share alone is no guide: where two
    // threads each run slower beside the other, it can stay high while one thread would draw the
    // frame in time.
    static constexpr std::uint32_t ALONE_BELOW_US = 9000;
    static constexpr int WINDOW_FRAMES = 30;

    // The work of one frame that the helper may share (events, update and drawing; not the
    // present, nor the wait for the next frame) on the frame loop, and the helper's time drawing
    // for it, in microseconds. Returns whether the frames after it share their drawing.
    bool after_frame(std::uint64_t work_us, std::uint64_t helper_us);
    bool sharing() const { return sharing_; }

  private:
    // As before any frame is measured: a slow CPU keeps 60 frames a second from the start.
    bool sharing_ = true;
    std::uint64_t window_us_ = 0;
    int window_frames_ = 0;
};
