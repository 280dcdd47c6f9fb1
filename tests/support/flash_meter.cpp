// FlashMeter: the mean luminance of each quarter-screen rectangle from a summed-area table, and a
// transition detector on it.
#include "support/flash_meter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float TRANSITION = 0.1f;
constexpr float DARK_LIMIT = 0.8f;
constexpr double RED_SHARE = 0.8;
constexpr int STEPS = 8;  // rectangles start every eighth of the screen

const std::array<float, 256>& linear_of_byte() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            values[i] =
                static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// Sums over [0, x) x [0, y) of one value per pixel, in a (width + 1) x (height + 1) table kept
// from frame to frame: every frame writes all but the first row and column, which stay zero.
// Making a new table each frame cost more than drawing it.
class SummedArea {
  public:
    SummedArea(int width, std::vector<double>& sums) : width_(width), sums_(sums) {}
    double& at(int x, int y) { return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x]; }
    double sum(int left, int top, int right, int bottom) {
        return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
    }

  private:
    int width_;
    std::vector<double>& sums_;
};

}  // namespace

void FlashMeter::Detector::step(float value, int frame) {
    if (!started) {
        low = high = value;
        started = true;
        return;
    }
    if (direction != 1 && value - low >= TRANSITION && low < DARK_LIMIT) {
        direction = 1;
        high = value;
        transition_frames.push_back(frame);
    } else if (direction != -1 && high - value >= TRANSITION && value < DARK_LIMIT) {
        direction = -1;
        low = value;
        transition_frames.push_back(frame);
    }
    // Between transitions the extreme in the current direction follows the value, so the next
    // opposing change is measured from the turning point; before the first, both do.
    if (direction >= 0) {
        high = std::max(high, value);
    }
    if (direction <= 0) {
        low = std::min(low, value);
    }
}

int FlashMeter::Detector::flashes_in_window(int frame, int window) {
    const auto first =
        std::lower_bound(transition_frames.begin(), transition_frames.end(), frame - window + 1);
    const auto transitions = static_cast<int>(transition_frames.end() - first);
    return (transitions + 1) / 2;
}

FlashMeter::FlashMeter(int width, int height, int frames_per_second)
    : width_(width),
      height_(height),
      window_(frames_per_second),
      luminance_sums_(static_cast<std::size_t>(width + 1) * (height + 1), 0.0),
      red_sums_(luminance_sums_.size(), 0.0),
      general_((STEPS / 2 + 1) * (STEPS / 2 + 1)),
      red_(general_.size()) {}

void FlashMeter::add_frame(const std::uint32_t* argb) {
    const std::array<float, 256>& linear = linear_of_byte();
    SummedArea luminance(width_, luminance_sums_);
    SummedArea red_luminance(width_, red_sums_);
    for (int y = 0; y < height_; ++y) {
        double row = 0;
        double red_row = 0;
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t pixel = argb[static_cast<std::size_t>(y) * width_ + x];
            const int r = (pixel >> 16) & 0xff;
            const int g = (pixel >> 8) & 0xff;
            const int b = pixel & 0xff;
            const double l = 0.2126 * linear[r] + 0.7152 * linear[g] + 0.0722 * linear[b];
            row += l;
            red_row += (r + g + b > 0 && r >= RED_SHARE * (r + g + b)) ? l : 0;
            luminance.at(x + 1, y + 1) = luminance.at(x + 1, y) + row;
            red_luminance.at(x + 1, y + 1) = red_luminance.at(x + 1, y) + red_row;
        }
    }
    const int region_w = width_ / 2;
    const int region_h = height_ / 2;
    const double area = static_cast<double>(region_w) * region_h;
    std::size_t index = 0;
    for (int j = 0; j <= STEPS / 2; ++j) {
        for (int i = 0; i <= STEPS / 2; ++i, ++index) {
            const int left = i * width_ / STEPS;
            const int top = j * height_ / STEPS;
            const int right = left + region_w;
            const int bottom = top + region_h;
            general_[index].step(static_cast<float>(luminance.sum(left, top, right, bottom) / area),
                                 frame_);
            red_[index].step(static_cast<float>(red_luminance.sum(left, top, right, bottom) / area),
                             frame_);
            worst_.general =
                std::max(worst_.general, general_[index].flashes_in_window(frame_, window_));
            worst_.red = std::max(worst_.red, red_[index].flashes_in_window(frame_, window_));
        }
    }
    ++frame_;
}
