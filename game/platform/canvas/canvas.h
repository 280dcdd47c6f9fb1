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
// All threads: a Canvas is used by one thread at a time. Large flushes are shared with a helper
// thread (set_drawing_threads), which only ever touches the rows it was handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/color.h"

namespace canvas_detail {
struct RingMask;
}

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

constexpr bool is_empty(const IRect& r) {
    return r.w <= 0 || r.h <= 0;
}

// The pixels both rectangles cover; an empty rectangle when they share none.
constexpr IRect intersection(const IRect& a, const IRect& b) {
    const int x0 = a.x > b.x ? a.x : b.x;
    const int y0 = a.y > b.y ? a.y : b.y;
    const long long ax1 = 0LL + a.x + a.w, bx1 = 0LL + b.x + b.w;
    const long long ay1 = 0LL + a.y + a.h, by1 = 0LL + b.y + b.h;
    const long long x1 = ax1 < bx1 ? ax1 : bx1;
    const long long y1 = ay1 < by1 ? ay1 : by1;
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// The smallest rectangle holding both; an empty one adds nothing.
constexpr IRect bounding_box(const IRect& a, const IRect& b) {
    if (is_empty(a)) {
        return b;
    }
    if (is_empty(b)) {
        return a;
    }
    const int x0 = a.x < b.x ? a.x : b.x;
    const int y0 = a.y < b.y ? a.y : b.y;
    const int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    const int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {x0, y0, x1 - x0, y1 - y0};
}

// The rectangle moved by (dx, dy).
constexpr IRect translated(const IRect& r, int dx, int dy) {
    return {r.x + dx, r.y + dy, r.w, r.h};
}

// The rectangle grown by n on every side (shrunk for a negative n).
constexpr IRect grown(const IRect& r, int n) {
    return {r.x - n, r.y - n, r.w + 2 * n, r.h + 2 * n};
}

// A straight-alpha ARGB image, e.g. a rendered text.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, not premultiplied
};

// One thing a frame drew, as the layout check sees it (Canvas::record_layout).
struct LayoutItem {
    enum class Kind : std::uint8_t {
        text,   // glyphs of a text, with their outline if any
        shape,  // a shape that matters to the layout: a button, a bar, a dot
        cover,  // a layer over the whole frame: what was drawn before lies beneath it
    };
    Kind kind = Kind::shape;
    std::string name;  // the text itself, or what the shape is ("button START LEVEL")
    IRect box;         // every pixel it may change, clipped to the clip rectangle
    IRect ink;         // a text's glyph pixels without the outline; a shape's box
    IRect inside{};    // where it must stay (a button's label); empty: anywhere
    // A text's rendering, to render its glyphs again: size, colour, the glyph image's place.
    int size_px = 0;
    Rgb color{};
    IRect glyphs{};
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

    // Whether this canvas's large flushes may be shared with the helper thread (the default; see
    // set_drawing_threads). The pixels are the same either way. Any time; takes effect at the next
    // flush.
    void share_drawing(bool on);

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

    // Concentric circle outlines of one colour on one layer around the pixel (cx, cy): ring k >= 1
    // has radius k * spacing, covers the pixels at distances in (radius - width, radius] and has
    // the opacity alphas[k] (alphas[0] goes with the empty ring of radius 0). With
    // 1 <= width <= spacing no two rings meet, and the pixels are those of circle_outline() for
    // each ring inside one layer; hundreds of rings cost about one pass over the pixels they
    // span. Other widths, a spacing or a centre beyond 2^20 px draw nothing. Not part of any
    // layer.
    void ring_field(int cx, int cy, int spacing, int width, Rgb color,
                    std::span<const std::uint8_t> alphas);

    // Layout record, for the layout check: while it is on, texts and the shapes that matter
    // note what they drew here, and a rectangle over the whole frame notes a cover. Off by
    // default, so the game's frames pay one test per note; turning it on starts an empty record.
    void record_layout(bool on);
    bool recording_layout() const { return recording_layout_; }
    // Keeps the item, its boxes cut to the clip rectangle, when recording; nothing when empty.
    void note(LayoutItem item);
    // Notes a shape named "what label" (or "what") covering box.
    void note_shape(IRect box, std::string_view what, std::string_view label = {});
    // Notes an outline `width` px wide lying inside rect (as rect_outline draws it) as its four
    // sides, so that what it encloses is not taken as covered.
    void note_outline(IRect rect, int width, std::string_view what, std::string_view label = {});
    const std::vector<LayoutItem>& layout() const { return layout_; }

  private:
    struct Impl;
    using RingMasks = std::vector<std::shared_ptr<const canvas_detail::RingMask>>;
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
    bool recording_layout_ = false;
    std::vector<LayoutItem> layout_;
    // The masks of the ring fields drawn lately, made once for each geometry.
    mutable RingMasks ring_masks_;
    bool share_drawing_ = true;
    friend struct Impl;
};

// How many threads draw the frames of every canvas: 1, or 2 (the default on a machine with two
// cores or more), where a helper thread draws every other band of rows of large flushes. The
// pixels are the same either way. Any thread; takes effect at the next flush.
void set_drawing_threads(int threads);

// How long the helper thread has spent drawing since the start, in microseconds: what sharing a
// frame costs beyond the drawing thread's own time. Any thread.
std::uint64_t drawing_helper_busy_us();

// The instruction sets the pixel kernels have a copy for. By default every canvas uses the best
// one this CPU has; all give the same pixels.
enum class KernelSet : std::uint8_t { avx512, avx2, baseline };
// Makes every canvas use that copy, e.g. to measure it; false (and no change) when this CPU
// lacks its instructions. Any thread; not meant to change while another thread draws.
bool use_kernel_set(KernelSet set);
// Back to the best copy for this CPU.
void use_best_kernel_set();
// "avx512", "avx2" or "baseline": the copy's name in benchmark and test names.
const char* kernel_set_name(KernelSet set);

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
