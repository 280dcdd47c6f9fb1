// A deliberately slow canvas for checking the real one: every group gets a transparent layer
// the size of the frame, each primitive replaces the layer pixels that a per-pixel inside test
// accepts, and the layer is blended onto the frame pixel by pixel. It follows the coverage
// rules written at the top of game/platform/canvas.cpp, implemented pixel by pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/canvas/canvas.h"

class ReferenceCanvas {
  public:
    ReferenceCanvas(int width, int height);

    std::uint32_t pixel(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }

    void fill(Rgb color);
    void set_clip(IRect rect);
    void clear_clip();
    void begin_layer();
    void end_layer();

    void fill_polygon(std::span<const PointF> points, Rgba color);
    void polygon_outline(std::span<const PointF> points, double width, Rgba color);
    void line(PointF from, PointF to, double width, Rgba color);
    void fill_circle(PointF center, double radius, Rgba color);
    void circle_outline(PointF center, double radius, double width, Rgba color);
    void fill_rect(IRect rect, Rgba color, int corner_radius = 0);
    void rect_outline(IRect rect, int width, Rgba color, int corner_radius = 0);
    void blit(const Image& image, int x, int y, std::uint8_t opacity = 255);
    void ring_field(int cx, int cy, int spacing, int width, Rgb color,
                    std::span<const std::uint8_t> alphas);

  private:
    using Inside = std::function<bool(int x, int y)>;
    // Replaces the layer pixels inside the clip for which `inside` holds; a primitive outside a
    // layer gets a layer of its own.
    void paint(const Inside& inside, Rgba color);
    void blend_layer();
    // Source-over of the colour 0x..RRGGBB at `alpha` onto the frame pixel (x, y).
    void blend_onto_frame(int x, int y, std::uint32_t rgb, std::uint32_t alpha);

    int width_;
    int height_;
    std::vector<std::uint32_t> frame_;
    std::vector<std::uint32_t> layer_;  // straight-alpha 0xAARRGGBB, transparent when 0
    IRect clip_;
    bool layer_open_ = false;
};
