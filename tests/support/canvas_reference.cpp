// The slow reference canvas: one transparent full-frame layer per group, blended pixel by pixel.
#include "support/canvas_reference.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints a shape by asking, for each pixel in the clip, whether a test accepts its centre, which
// lies at whole coordinates. The shape methods check their arguments, turn the shape into such a
// test and hand it to paint, which writes the colour into layer_. blend_layer then lays that layer
// over frame_ and clears it, at once for a lone shape or at end_layer for a group, so overlapping
// shapes of one group are blended once. fill, ring_field and blit bypass the layer and write to
// the frame. frame_ stays opaque throughout.
bool finite(PointF p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// One NaN or infinite coordinate makes the polygon methods drop the whole shape.
bool all_finite(std::span<const PointF> points) {
    return std::all_of(points.begin(), points.end(), finite);
}

// Nonzero winding of the pixel centre (x, y): crossings at or left of x count.
int winding_at(std::span<const PointF> points, int x, int y) {
    int winding = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        PointF a = points[k];
        PointF b = points[(k + 1) % points.size()];
        // A horizontal edge has no single crossing on a row and would divide by zero below.
        if (a.y == b.y) {
            continue;
        }
        int direction = 1;
        if (a.y > b.y) {
            std::swap(a, b);
            direction = -1;
        }
        // The row range is half open, so a vertex shared by two edges counts once. For the square
        // (0,0), (4,0), (4,4), (0,4), pixel (0,0) gets only -1 from the left edge and is inside;
        // pixel (4,0) gets -1 and +1, which sum to 0, and is outside. Exactly 4 by 4 pixels are
        // covered.
        if (a.y <= y && y < b.y) {
            const double crossing = a.x + (y - a.y) * ((b.x - a.x) / (b.y - a.y));
            if (crossing <= x) {
                winding += direction;
            }
        }
    }
    return winding;
}

// Thinner strokes are widened to one pixel, since they could slip between pixel centres. NaN fails
// the comparison and becomes 1 too.
double stroke_width(double width) {
    return width >= 1.0 ? width : 1.0;
}

std::vector<PointF> quad_of(PointF from, PointF to, double width) {
    const double half = stroke_width(width) / 2;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    // Without a direction there is no normal to compute, so a point becomes an upright square with
    // the stroke width as its side.
    if (length == 0) {
        return {{from.x - half, from.y - half},
                {from.x + half, from.y - half},
                {from.x + half, from.y + half},
                {from.x - half, from.y + half}};
    }
    // The normal, scaled to half the width, pushes each end to both sides. From (0,0) to (10,0)
    // with width 4 it is (0,2), giving corners (0,2), (10,2), (10,-2) and (0,-2).
    const double nx = -dy * (half / length);
    const double ny = dx * (half / length);
    return {{from.x + nx, from.y + ny},
            {to.x + nx, to.y + ny},
            {to.x - nx, to.y - ny},
            {from.x - nx, from.y - ny}};
}

// Takes the squared radius, which saves a root; a pixel exactly on the circle is inside.
bool in_disc(PointF center, double r2, int x, int y) {
    const double dx = x - center.x;
    const double dy = y - center.y;
    return dx * dx + dy * dy <= r2;
}

// Integer rectangle with corner radius already clamped.
bool in_round_rect(std::int64_t rx, std::int64_t ry, std::int64_t rw, std::int64_t rh,
                   std::int64_t corner, int x, int y) {
    if (x < rx || x >= rx + rw || y < ry || y >= ry + rh) {
        return false;
    }
    const double c = static_cast<double>(corner);
    // Centres lie at whole numbers, so the rectangle's edges are half a pixel before rx and ry.
    // The pixel is measured against the nearest point of the box that holds the corner centres.
    // With rx = ry = 0 and corner 2, left and top are 1.5: pixel (0,0) gives 4.5 > 4 and is cut
    // off, pixel (1,0) gives 2.5 and stays. With corner 0 the whole rectangle passes.
    const double left = rx + c - 0.5;
    const double right = rx + rw - c - 0.5;
    const double top = ry + c - 0.5;
    const double bottom = ry + rh - c - 0.5;
    const double cx = x < left ? left : (x > right ? right : x);
    const double cy = y < top ? top : (y > bottom ? bottom : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= c * c;
}

// Limits the radius to half the shorter side, so opposite corners cannot overlap: 40 on a 100 by
// 50 rectangle becomes 25, and a negative radius becomes 0. The sides must not be negative, or the
// clamp's bounds would be reversed.
std::int64_t clamp_corner(std::int64_t corner, std::int64_t w, std::int64_t h) {
    return std::clamp<std::int64_t>(corner, 0, std::min(w, h) / 2);
}

// Rounds to the nearest integer: src 200 over dst 100 at alpha 128 is 38300 / 255 = 150.2, so 150.
// Alpha 0 returns dst unchanged and alpha 255 returns src.
std::uint8_t blend_channel(std::uint32_t src, std::uint32_t dst, std::uint32_t alpha) {
    const double exact = (src * alpha + dst * (255 - alpha)) / 255.0;
    return static_cast<std::uint8_t>(std::floor(exact + 0.5));
}

}  // namespace

// layer_ takes its size from frame_, so frame_ must stay declared before it.
ReferenceCanvas::ReferenceCanvas(int width, int height)
    : width_(width),
      height_(height),
      frame_(static_cast<std::size_t>(width) * height, 0xFF000000),
      layer_(frame_.size(), 0),
      clip_{0, 0, width, height} {}

// Outside the frame the result is 0, which no frame pixel can equal because their top byte is
// always 0xFF.
std::uint32_t ReferenceCanvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    return frame_[static_cast<std::size_t>(y) * width_ + x];
}

void ReferenceCanvas::fill(Rgb color) {
    // Respects the clip but not an open layer: what the layer holds is blended on top of this fill
    // later.
    for (int y = clip_.y; y < clip_.y + clip_.h; ++y) {
        for (int x = clip_.x; x < clip_.x + clip_.w; ++x) {
            frame_[static_cast<std::size_t>(y) * width_ + x] =
                0xFF000000u | color.r << 16 | color.g << 8 | color.b;
        }
    }
}

void ReferenceCanvas::set_clip(IRect rect) {
    // Sums are made in 64 bits so that x + w cannot overflow. On a 100 by 100 frame, {-10, 5, 30,
    // 20} becomes {0, 5, 20, 20}. The stored clip therefore always lies inside the frame, and the
    // loops over it index without further checks.
    const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.w, width_);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.h, height_);
    if (x0 >= x1 || y0 >= y1) {
        clip_ = IRect{0, 0, 0, 0};
    } else {
        clip_ = IRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    }
}

void ReferenceCanvas::clear_clip() {
    clip_ = IRect{0, 0, width_, height_};
}

// Needs no clearing, as blend_layer leaves the layer empty. Layers do not nest: the first
// end_layer closes the group.
void ReferenceCanvas::begin_layer() {
    layer_open_ = true;
}

void ReferenceCanvas::end_layer() {
    if (layer_open_) {
        layer_open_ = false;
        blend_layer();
    }
}

void ReferenceCanvas::paint(const Inside& inside, Rgba color) {
    // The alpha is stored unmultiplied and applied only in blend_layer.
    const std::uint32_t argb =
        std::uint32_t{color.a} << 24 | color.r << 16 | color.g << 8 | color.b;
    for (int y = clip_.y; y < clip_.y + clip_.h; ++y) {
        for (int x = clip_.x; x < clip_.x + clip_.w; ++x) {
            if (inside(x, y)) {
                // Replaces instead of blending, so within a group the last shape wins, even where
                // its alpha is 0.
                layer_[static_cast<std::size_t>(y) * width_ + x] = argb;
            }
        }
    }
    if (!layer_open_) {
        blend_layer();
    }
}

// Covers the whole frame whatever the clip is now, so changing the clip inside a group does not
// cut shapes already painted. Untouched pixels have alpha 0 and leave the frame as it was.
void ReferenceCanvas::blend_layer() {
    for (std::size_t i = 0; i < frame_.size(); ++i) {
        const std::uint32_t src = layer_[i];
        const std::uint32_t dst = frame_[i];
        const std::uint32_t alpha = src >> 24;
        std::uint32_t out = 0xFF000000;
        for (int shift : {16, 8, 0}) {
            out |= std::uint32_t{blend_channel((src >> shift) & 255, (dst >> shift) & 255, alpha)}
                   << shift;
        }
        frame_[i] = out;
        layer_[i] = 0;
    }
}

void ReferenceCanvas::blend_onto_frame(int x, int y, std::uint32_t rgb, std::uint32_t alpha) {
    // There is no bounds check here; callers pass only pixels inside the clip.
    std::uint32_t& dst = frame_[static_cast<std::size_t>(y) * width_ + x];
    std::uint32_t out = 0xFF000000;
    for (int shift : {16, 8, 0}) {
        out |= std::uint32_t{blend_channel((rgb >> shift) & 255, (dst >> shift) & 255, alpha)}
               << shift;
    }
    dst = out;
}

void ReferenceCanvas::fill_polygon(std::span<const PointF> points, Rgba color) {
    if (points.size() < 3 || !all_finite(points)) {
        return;
    }
    // Any nonzero winding fills, so either vertex order works and areas wound twice in one
    // direction have no hole.
    paint([&](int x, int y) { return winding_at(points, x, y) != 0; }, color);
}

void ReferenceCanvas::polygon_outline(std::span<const PointF> points, double width, Rgba color) {
    if (points.size() < 2 || !all_finite(points)) {
        return;
    }
    width = stroke_width(width);
    std::vector<std::vector<PointF>> quads;
    // The modulo joins the last point back to the first, so the outline is always closed.
    for (std::size_t k = 0; k < points.size(); ++k) {
        const PointF a = points[k];
        const PointF b = points[(k + 1) % points.size()];
        // Repeated points would otherwise add an upright square from quad_of; their disc below
        // already covers the spot.
        if (a.x != b.x || a.y != b.y) {
            quads.push_back(quad_of(a, b, width));
        }
    }
    // Discs of half the stroke width round the joints between the quads.
    const double join_r2 = (width / 2) * (width / 2);
    // One test covers all quads and discs, so a translucent outline is not darker where they
    // overlap.
    paint(
        [&](int x, int y) {
            for (const auto& quad : quads) {
                if (winding_at(quad, x, y) != 0) {
                    return true;
                }
            }
            for (const PointF& vertex : points) {
                if (in_disc(vertex, join_r2, x, y)) {
                    return true;
                }
            }
            return false;
        },
        color);
}

void ReferenceCanvas::line(PointF from, PointF to, double width, Rgba color) {
    if (!finite(from) || !finite(to)) {
        return;
    }
    // Unlike the outline, a line gets no discs, so its ends are flat.
    const std::vector<PointF> quad = quad_of(from, to, width);
    paint([&](int x, int y) { return winding_at(quad, x, y) != 0; }, color);
}

void ReferenceCanvas::fill_circle(PointF center, double radius, Rgba color) {
    // Written as a negation so that a NaN radius is rejected as well.
    if (!finite(center) || !(radius > 0)) {
        return;
    }
    // The pixel nearest the centre is always painted, so a tiny circle stays visible: with centre
    // (5.4, 5.4) and radius 0.3 no pixel centre is within reach, yet (5,5) is drawn.
    const int cx = static_cast<int>(std::floor(center.x + 0.5));
    const int cy = static_cast<int>(std::floor(center.y + 0.5));
    paint([&](int x,
              int y) { return (x == cx && y == cy) || in_disc(center, radius * radius, x, y); },
          color);
}

void ReferenceCanvas::circle_outline(PointF center, double radius, double width, Rgba color) {
    if (!finite(center) || !(radius > 0) || !(width > 0)) {
        return;
    }
    // The stroke grows inward from the radius. Radius 10 and width 3 paint distances above 7 and
    // up to 10; a width above the radius makes inner negative and fills the disc.
    const double inner = radius - width;
    paint(
        [&](int x, int y) {
            return in_disc(center, radius * radius, x, y) &&
                   !(inner >= 0 && in_disc(center, inner * inner, x, y));
        },
        color);
}

void ReferenceCanvas::fill_rect(IRect rect, Rgba color, int corner_radius) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    const std::int64_t corner = clamp_corner(corner_radius, rect.w, rect.h);
    paint([&](int x, int y) { return in_round_rect(rect.x, rect.y, rect.w, rect.h, corner, x, y); },
          color);
}

void ReferenceCanvas::rect_outline(IRect rect, int width, Rgba color, int corner_radius) {
    if (rect.w <= 0 || rect.h <= 0 || width <= 0) {
        return;
    }
    const std::int64_t corner = clamp_corner(corner_radius, rect.w, rect.h);
    const std::int64_t w = width;
    // When the stroke reaches half the shorter side, rounded down, the rectangle is painted solid.
    // A 100 by 50 rectangle with width 4 and corner 10 gets a 92 by 42 hole with corner 6.
    const bool hole = w < std::min<std::int64_t>(rect.w, rect.h) / 2;
    const std::int64_t hole_w = rect.w - 2 * w;
    const std::int64_t hole_h = rect.h - 2 * w;
    const std::int64_t hole_corner =
        hole ? clamp_corner(std::max<std::int64_t>(0, corner - w), hole_w, hole_h) : 0;
    paint(
        [&](int x, int y) {
            return in_round_rect(rect.x, rect.y, rect.w, rect.h, corner, x, y) &&
                   !(hole &&
                     in_round_rect(rect.x + w, rect.y + w, hole_w, hole_h, hole_corner, x, y));
        },
        color);
}

// Pixel by pixel: the first ring whose radius reaches the pixel is the only one that may cover
// it, and then the pixel is blended once, straight onto the frame.
void ReferenceCanvas::ring_field(int cx, int cy, int spacing, int width, Rgb color,
                                 std::span<const std::uint8_t> alphas) {
    constexpr int GUARD = 1 << 20;
    // With width at most spacing, rings cannot overlap and outer - width is never negative, which
    // the squared comparison below relies on.
    if (spacing < 1 || spacing > GUARD || width < 1 || width > spacing || std::abs(cx) > GUARD ||
        std::abs(cy) > GUARD) {
        return;
    }
    for (int y = clip_.y; y < clip_.y + clip_.h; ++y) {
        for (int x = clip_.x; x < clip_.x + clip_.w; ++x) {
            const std::int64_t dx = x - cx;
            const std::int64_t dy = y - cy;
            const std::int64_t distance2 = dx * dx + dy * dy;
            // alphas[0] is not used, as ring k has outer radius k * spacing. With spacing 10 and
            // width 3, ring 2 covers distances above 17 and up to 20; a pixel at distance 15 stops
            // at ring 2 and is left alone.
            for (std::size_t k = 1; k < alphas.size(); ++k) {
                const std::int64_t outer = static_cast<std::int64_t>(k) * spacing;
                if (distance2 <= outer * outer) {
                    if (distance2 > (outer - width) * (outer - width)) {
                        blend_onto_frame(x, y, color.r << 16 | color.g << 8 | color.b, alphas[k]);
                    }
                    break;
                }
            }
        }
    }
}

void ReferenceCanvas::blit(const Image& image, int x, int y, std::uint8_t opacity) {
    for (int iy = 0; iy < image.height; ++iy) {
        for (int ix = 0; ix < image.width; ++ix) {
            const std::int64_t fx = std::int64_t{x} + ix;
            const std::int64_t fy = std::int64_t{y} + iy;
            const std::size_t source = static_cast<std::size_t>(iy) * image.width + ix;
            // Also skips pixels the image has no data for, when its vector is shorter than width
            // times height.
            if (fx < clip_.x || fx >= clip_.x + clip_.w || fy < clip_.y ||
                fy >= clip_.y + clip_.h || source >= image.pixels.size()) {
                continue;
            }
            const std::uint32_t src = image.pixels[source];
            // Opacity scales the pixel's own alpha, rounded: 128 at opacity 128 gives 64.
            const std::uint32_t alpha =
                static_cast<std::uint32_t>(std::floor((src >> 24) * opacity / 255.0 + 0.5));
            blend_onto_frame(static_cast<int>(fx), static_cast<int>(fy), src, alpha);
        }
    }
}
