// Software 2D rasterizer for the game's 1280 x 720 frame, built for ~1,000 translucent
// primitives per frame on a CPU without a GPU.
//
// Pixel format: 32-bit 0xAARRGGBB, row-major, stride = width. The frame is opaque.
//
// Layers: between begin_layer() and end_layer() primitives form one group. Within the group a
// later primitive replaces the pixels it covers (colour and alpha together); at end_layer()
// the group is blended onto the frame with source-over. A primitive drawn outside a layer is a
// group of its own, blended at once. The result equals drawing each group on a fresh,
// transparent full-window buffer and blending that buffer, without allocating one.
//
// Drawing is deferred: finished groups queue up and are drawn together, band of rows by band
// of rows, when the pixels are read (pixels(), pixel(), rgb_at()), with a blit, or when the
// queue grows large. A pointer from pixels() shows the frame as of that call.
//
// How real coordinates become pixels: see the comment block at the top of canvas.cpp.
// All threads: a Canvas is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/color.h"

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr Rgba() = default;
    constexpr Rgba(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
        : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Rgba(Rgb c, std::uint8_t alpha = 255) : r(c.r), g(c.g), b(c.b), a(alpha) {}
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

struct PointF {
    double x = 0, y = 0;
};

struct IRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const IRect&, const IRect&) = default;
};

// A straight-alpha ARGB image, e.g. a rendered text.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, not premultiplied
};

class Canvas {
  public:
    // A frame of width x height pixels, filled with opaque black.
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // The frame, with every finished group drawn.
    std::uint32_t* pixels();
    const std::uint32_t* pixels() const;
    // The pixel at (x, y) as 0xAARRGGBB; 0 outside the frame.
    std::uint32_t pixel(int x, int y) const;
    Rgb rgb_at(int x, int y) const;

    // Opaque fill of the whole clip rectangle.
    void fill(Rgb color);

    // Clip rectangle: every later primitive touches only pixels inside it (and the frame).
    void set_clip(IRect rect);
    void clear_clip();
    IRect clip() const { return clip_; }

    // Grouping. Layers do not nest: begin_layer() while a layer is open is ignored.
    void begin_layer();
    void end_layer();

    // Primitives. Real coordinates are used as given (never rounded by the caller).
    void fill_polygon(std::span<const PointF> points, Rgba color);
    // Closed outline along the polygon's edges, `width` pixels wide, centred on the edges.
    void polygon_outline(std::span<const PointF> points, double width, Rgba color);
    void line(PointF from, PointF to, double width, Rgba color);
    void fill_circle(PointF center, double radius, Rgba color);
    // Ring inside the circle: radius - width < distance <= radius. Radius <= 0 draws nothing.
    void circle_outline(PointF center, double radius, double width, Rgba color);
    void fill_rect(IRect rect, Rgba color, int corner_radius = 0);
    // Outline lying inside the rectangle; a width of half the smaller side covers it whole.
    void rect_outline(IRect rect, int width, Rgba color, int corner_radius = 0);

    // Source-over blend of a straight-alpha image with its top-left at (x, y), each pixel's
    // alpha scaled by opacity / 255. Not part of any layer.
    void blit(const Image& image, int x, int y, std::uint8_t opacity = 255);

  private:
    struct Impl;
    int width_;
    int height_;
    // Mutable because reading the pixels first draws what is queued.
    mutable std::vector<std::uint32_t> pixels_;
    IRect clip_;
    bool layer_open_ = false;
    // Queued primitives as plain records (see canvas.cpp); the first finished_bytes_ hold
    // finished groups, the rest belongs to the open layer.
    mutable std::vector<std::uint8_t> queue_;
    mutable std::size_t finished_bytes_ = 0;
    friend struct Impl;
};

// RAII grouping: the primitives drawn while it lives form one layer.
class LayerScope {
  public:
    explicit LayerScope(Canvas& canvas) : canvas_(canvas) { canvas_.begin_layer(); }
    ~LayerScope() { canvas_.end_layer(); }
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;

  private:
    Canvas& canvas_;
};
