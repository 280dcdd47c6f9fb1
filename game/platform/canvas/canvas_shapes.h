// Primitives turned into what the row walker needs: polygon edges, discs, circles and rounded
// rectangles, each clipped to its clip box. Internal to the canvas.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/canvas_rings.h"

namespace canvas_detail {

// ceil(v) as an int clamped to [lo, hi]; NaN gives lo. Truncation plus a correction is
// cheaper than std::ceil without SSE4.1.
inline int ceil_clamped(double v, int lo, int hi) {
    if (!(v > lo)) {
        return lo;
    }
    if (!(v < hi)) {
        return hi;
    }
    const int truncated = static_cast<int>(v);
    return truncated + (truncated < v ? 1 : 0);
}

// floor(sqrt(v)) for 0 <= v < 2^62, exactly: the root in doubles is only a first guess.
inline std::int64_t isqrt(std::int64_t v) {
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (root * root > v) {
        --root;
    }
    while ((root + 1) * (root + 1) <= v) {
        ++root;
    }
    return root;
}

// Half-open pixel box [x0, x1) x [y0, y1), already inside the frame.
struct ClipBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// One polygon edge, stored top to bottom. It crosses row j (y0 <= j < y1) at
// x0 + (j - y0) * slope.
struct Edge {
    double x0 = 0, y0 = 0, slope = 0;
    int row_first = 0, row_end = 0;  // rows j with y0 <= j < y1
    int winding = 0;                 // +1 where the outline runs down, -1 where it runs up
};

// One edge's quad of a stroke: a convex polygon whose edges are ShapeBatch::edges[edge_begin,
// edge_end), touching rows [row_first, row_end). A row crosses none or two of its edges.
struct Piece {
    int edge_begin = 0, edge_end = 0;
    int row_first = 0, row_end = 0;
};

// Pixels (i, j) with (i - cx)^2 + (j - cy)^2 <= r2.
struct Disc {
    double cx = 0, cy = 0, r2 = 0;
    int row_first = 0, row_end = 0;
};

// Integer rectangle with rounded corners, covering pixels x..x+w-1, y..y+h-1.
struct RoundRect {
    std::int64_t x = 0, y = 0, w = 0, h = 0, corner = 0;
};

enum class ShapeKind : std::uint8_t {
    polygon,  // nonzero fill of edges
    stroke,   // union of convex pieces and discs
    circle,   // disc minus an optional inner disc, plus an optional centre pixel
    rect,     // rounded rectangle minus an optional inner rounded rectangle
    image,    // rows of an image blended as they are; always a group of its own
    rings,    // a ring field; always a group of its own
};

// An image to blend with its top-left pixel at (x, y).
struct ImageBlit {
    const Image* image = nullptr;
    std::int64_t x = 0, y = 0;
    std::uint8_t opacity = 255;
};

// A ring field to draw: its mask (kept alive by the canvas until the batch is drawn), its colour
// and its levels, ShapeBatch::ring_levels[level_begin, level_end).
struct RingField {
    const RingMask* mask = nullptr;
    Rgb color;
    int level_begin = 0, level_end = 0;
};

struct Shape {
    ShapeKind kind = ShapeKind::polygon;
    Rgba color;
    ClipBox clip;
    int row_begin = 0, row_end = 0;  // rows the shape may touch, inside clip
    // polygon: its range of ShapeBatch::edges, sorted by row_first. stroke: its ranges of
    // ShapeBatch::pieces (sorted by row_first) and ShapeBatch::discs (likewise), and the range of
    // ShapeBatch::edges that its pieces hold.
    int edge_begin = 0, edge_end = 0;
    int piece_begin = 0, piece_end = 0;
    int disc_begin = 0, disc_end = 0;
    // circle
    Disc outer, inner;
    bool has_inner = false;
    bool has_center_pixel = false;
    int center_px = 0, center_py = 0;
    // rect
    RoundRect rect, hole;
    bool has_hole = false;
    // image: index in ShapeBatch::images; clip is then the image's visible part
    int image_index = 0;
    // rings: index in ShapeBatch::ring_fields
    int ring_field_index = 0;
};

// The shapes of a run of groups (layers or lone primitives), in drawing order. Group g is
// the shapes [group_ends[g - 1], group_ends[g]).
struct ShapeBatch {
    std::vector<Shape> shapes;
    std::vector<Edge> edges;
    std::vector<Piece> pieces;
    std::vector<Disc> discs;
    std::vector<ImageBlit> images;
    std::vector<RingField> ring_fields;
    std::vector<RingLevel> ring_levels;
    std::vector<int> group_ends;

    // Whether the group being added to has no shape yet.
    bool group_is_empty() const {
        return static_cast<int>(shapes.size()) == (group_ends.empty() ? 0 : group_ends.back());
    }
    // Closes the current group; a group without shapes is dropped.
    void end_group() {
        if (!group_is_empty()) {
            group_ends.push_back(static_cast<int>(shapes.size()));
        }
    }
    void clear() {
        shapes.clear();
        edges.clear();
        pieces.clear();
        discs.clear();
        images.clear();
        ring_fields.clear();
        ring_levels.clear();
        group_ends.clear();
    }
    // Appends the groups of `later`, as if they had been added here after this batch's own.
    void append(const ShapeBatch& later);
};

// Each adds at most one shape (nothing when the primitive covers no pixel for sure).
void add_fill_polygon(ShapeBatch& batch, std::span<const PointF> points, Rgba color, ClipBox clip);
void add_polygon_outline(ShapeBatch& batch, std::span<const PointF> points, double width,
                         Rgba color, ClipBox clip);
void add_line(ShapeBatch& batch, PointF from, PointF to, double width, Rgba color, ClipBox clip);
void add_fill_circle(ShapeBatch& batch, PointF center, double radius, Rgba color, ClipBox clip);
void add_circle_outline(ShapeBatch& batch, PointF center, double radius, double width, Rgba color,
                        ClipBox clip);
void add_fill_rect(ShapeBatch& batch, IRect rect, int corner_radius, Rgba color, ClipBox clip);
void add_rect_outline(ShapeBatch& batch, IRect rect, int width, int corner_radius, Rgba color,
                      ClipBox clip);
// Adds the image as a group of its own. Its pixels must stay alive until the batch is drawn.
void add_image(ShapeBatch& batch, const ImageBlit& blit, ClipBox clip);
// Adds the ring field (Canvas::ring_field) as a shape of its own. The mask must stay alive until
// the batch is drawn.
void add_ring_field(ShapeBatch& batch, const RingMask& mask, Rgb color,
                    std::span<const std::uint8_t> alphas, ClipBox clip);

// Corners of the quad that a line of `width` covers: from ± n, to ± n with n normal to the
// line and |n| = width / 2; a zero-length line gives the square of side `width` around it.
// Widths below 1 count as 1.
std::array<PointF, 4> line_quad(PointF from, PointF to, double width);

}  // namespace canvas_detail
