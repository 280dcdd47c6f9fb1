// A screenshot of the game window and the probes the journey reads it with: pixel colours,
// colour counts over regions, and texts recognised by matching them against the game's own
// text rendering (same font, size and colour).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "constants.h"
#include "platform/canvas/canvas.h"

namespace e2e {

class Screenshot {
  public:
    // Loads a PNG (or any format SDL_image reads); nothing when it cannot be read.
    static std::optional<Screenshot> load(const std::string& path);

    int width() const { return width_; }
    int height() const { return height_; }
    // Colour of a pixel; black outside the image.
    Rgb at(int x, int y) const;
    // Whether the pixel is within `tolerance` of `color` on every channel.
    bool is(int x, int y, Rgb color, int tolerance = 2) const;
    // Pixels of `rect` within `tolerance` of `color`.
    int count(IRect rect, Rgb color, int tolerance = 2) const;
    // Mean position of the pixels of `rect` within `tolerance` of `color`; nothing when none.
    std::optional<PointF> centroid(IRect rect, Rgb color, int tolerance = 2) const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// How well a text drawn by the game's text renderer fits a screenshot at a place.
struct TextFit {
    int glyph_pixels = 0;    // fully opaque pixels of the rendered text
    int missing_pixels = 0;  // of those, pixels the screenshot does not show in the text colour
    int stray_pixels = 0;    // pixels in the text colour where the rendered text is transparent
    int errors() const { return missing_pixels + stray_pixels; }
    // At most 3 % of the glyph pixels wrong, counting both kinds.
    bool good() const { return glyph_pixels > 0 && errors() * 100 <= glyph_pixels * 3; }
};

// Where a text is drawn: its top-left corner, or its horizontal centre and top.
struct TextPlace {
    int x = 0;
    int top = 0;
    bool centered = false;
    int box_width = 0;  // width of the area searched for stray pixels; 0: the text's own width
};

// Compares `text` at `size_px` in `color`, placed as `place` says, with the screenshot.
TextFit fit_text(const Screenshot& shot, const std::string& text, int size_px, Rgb color,
                 const TextPlace& place);

// The candidate that fits best (fewest errors); nothing when none fits well.
std::optional<std::string> best_fitting_text(const Screenshot& shot,
                                             const std::vector<std::string>& candidates,
                                             int size_px, Rgb color, TextPlace place);

}  // namespace e2e
