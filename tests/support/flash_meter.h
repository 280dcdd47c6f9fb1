// Counts flashes in a sequence of frames the way the photosensitivity guidelines define them: a
// transition is a change of relative luminance of at least 0.1 where the darker state is below
// 0.8, a flash is a pair of opposing transitions, and a red flash is one of saturated red
// (R / (R + G + B) >= 0.8). Only flashes over a quarter of the screen or more count: the meter
// follows the mean luminance of every quarter-screen rectangle (half the width by half the
// height, at steps of an eighth), so an area that changes together counts and a thin edge moving
// across the screen does not. The worst count is the most flashes any such rectangle holds in
// one second of frames.
#pragma once

#include <cstdint>
#include <vector>

class FlashMeter {
  public:
    struct Counts {
        int general = 0;
        int red = 0;
    };

    // Frames of width x height ARGB pixels, shown at frames_per_second.
    FlashMeter(int width, int height, int frames_per_second = 60);

    // The next frame, rows of width pixels one after the other.
    void add_frame(const std::uint32_t* argb);
    // The largest counts of any one-second window so far.
    Counts worst() const { return worst_; }

  private:
    // One signal's transitions: a change of 0.1 from the last turning point, measured with
    // hysteresis so each swing counts once.
    struct Detector {
        float low = 0;
        float high = 0;
        std::int8_t direction = 0;  // of the last transition: +1 up, -1 down, 0 none yet
        bool started = false;
        std::vector<int> transition_frames;
        // Whether `value` completes a transition at `frame`.
        void step(float value, int frame);
        // Flashes in the window of `window` frames ending at `frame`; half a flash counts.
        int flashes_in_window(int frame, int window);
    };

    int width_;
    int height_;
    int window_;
    int frame_ = 0;
    // The summed-area tables of luminance and of saturated red's luminance.
    std::vector<double> luminance_sums_;
    std::vector<double> red_sums_;
    std::vector<Detector> general_;  // one per quarter-screen rectangle
    std::vector<Detector> red_;
    Counts worst_;
};
