// Turning primitives into edges, discs and rectangles. Coordinates that are not finite make a
// primitive draw nothing; polygons reaching beyond a guard box far outside any window are
// clipped to it first, which keeps every later product finite and every crossing exact enough.
#include "platform/canvas/canvas_shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace canvas_detail {
namespace {

// Half the side of the guard box around the origin: far beyond any window, small enough that
// x0 + (j - y0) * slope keeps sub-pixel precision.
constexpr double GUARD = 1 << 20;
// Stroke widths above this cover any window anyway.
constexpr double MAX_STROKE_WIDTH = 1 << 21;

bool finite(PointF p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The bounds are inclusive, as in clip_against, so a point that was cut to lie exactly on the
// border still counts as inside.
bool inside_guard(PointF p) {
    return std::abs(p.x) <= GUARD && std::abs(p.y) <= GUARD;
}

// One Sutherland-Hodgman pass: keeps the part of `in` where sign * coordinate <= GUARD.
void clip_against(const std::vector<PointF>& in, std::vector<PointF>& out, bool along_x,
                  double sign) {
    // `in` and `out` must be different vectors, since this empties `out` before `in` is read.
    out.clear();
    // Multiplying by the sign mirrors the axis, so one comparison serves both sides: with sign -1,
    // x >= -GUARD becomes -x <= GUARD.
    const auto coord = [&](PointF p) { return (along_x ? p.x : p.y) * sign; };
    for (std::size_t k = 0; k < in.size(); ++k) {
        const PointF a = in[k];
        // The index wraps, so the last point connects back to the first and the outline stays
        // closed.
        const PointF b = in[(k + 1) % in.size()];
        const bool a_in = coord(a) <= GUARD;
        const bool b_in = coord(b) <= GUARD;
        if (a_in) {
            out.push_back(a);
        }
        // The two ends lie on different sides of the border, so their coordinates differ and the
        // division below cannot be by zero. From x = 0 to x = 2 * GUARD, t is 0.5 and the cut
        // falls halfway.
        if (a_in != b_in) {
            const double t = (GUARD - coord(a)) / (coord(b) - coord(a));
            PointF cut;
            if (along_x) {
                // The coordinate being clipped is set to the border itself rather than
                // interpolated, so rounding cannot leave the cut point slightly outside.
                cut = {GUARD * sign, a.y + t * (b.y - a.y)};
            } else {
                cut = {a.x + t * (b.x - a.x), GUARD * sign};
            }
            out.push_back(cut);
        }
    }
}

// Clips against the right, left, bottom and top borders in turn, each pass working on the previous
// one's result. Parts beyond a border are replaced by edges along it, so a polygon reaching far to
// the left still has its crossing there. The result is empty when nothing remains.
std::vector<PointF> clip_to_guard(std::span<const PointF> points) {
    std::vector<PointF> current(points.begin(), points.end());
    std::vector<PointF> next;
    for (const bool along_x : {true, false}) {
        for (const double sign : {1.0, -1.0}) {
            // The swap after each pass makes `current` the newest outline and lets the older
            // vector's memory serve as the next output.
            clip_against(current, next, along_x, sign);
            current.swap(next);
        }
    }
    return current;
}

// Appends the edges of the closed outline `points` (all inside the guard box) that cross a
// row of the clip box.
void append_closed_edges(ShapeBatch& batch, std::span<const PointF> points, ClipBox clip) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        PointF top = points[k];
        PointF bottom = points[(k + 1) % points.size()];
        // A horizontal edge separates no rows, and its slope would divide by zero.
        if (top.y == bottom.y) {
            continue;
        }
        // Edges are stored top to bottom, so the direction they had in the outline survives only
        // here: 1 for downwards in y, -1 for upwards.
        int winding = 1;
        if (top.y > bottom.y) {
            std::swap(top, bottom);
            winding = -1;
        }
        Edge edge;
        edge.x0 = top.x;
        edge.y0 = top.y;
        edge.slope = (bottom.x - top.x) / (bottom.y - top.y);
        // A nearly horizontal edge may overflow; it is crossed only at j == y0, where the
        // product must stay 0.
        if (!(std::abs(edge.slope) <= 1e300)) {
            // Zero times infinity is NaN, while zero times 1e300 is zero. Keeping the sign keeps
            // the side to which the edge leans.
            edge.slope = std::copysign(1e300, edge.slope);
        }
        // Row j belongs to the edge when top.y <= j < bottom.y: from 1.2 to 3.0 that is row 2
        // alone. Row 3 goes to the edge that continues from there, so a vertex shared by two edges
        // running on downwards is counted once. The guard box keeps both values within int.
        edge.row_first = static_cast<int>(std::ceil(top.y));
        edge.row_end = static_cast<int>(std::ceil(bottom.y));
        edge.winding = winding;
        // Edges that fall between two rows are dropped here. Only rows are compared with the clip
        // box: an edge to the left or right of it is kept, because it still counts towards the
        // winding of the pixels beside it.
        if (edge.row_first < edge.row_end && edge.row_end > clip.y0 && edge.row_first < clip.y1) {
            batch.edges.push_back(edge);
        }
    }
}

// Outlines wholly inside the guard box, the usual case for shapes near the window, go straight
// through without a copy. The points must be finite, which the callers check beforehand.
void append_polygon_edges(ShapeBatch& batch, std::span<const PointF> points, ClipBox clip) {
    if (std::all_of(points.begin(), points.end(), inside_guard)) {
        append_closed_edges(batch, points, clip);
        return;
    }
    const std::vector<PointF> clipped = clip_to_guard(points);
    // Fewer than three points enclose no area.
    if (clipped.size() >= 3) {
        append_closed_edges(batch, clipped, clip);
    }
}

// Widens the rows [begin, end) to those the items [first, last) touch.
template <class Iterator>
void widen_rows(Iterator first, Iterator last, int& begin, int& end) {
    // The range is only ever widened, so the caller must start from an empty one, with begin at or
    // above end. Without items it stays as it was.
    for (auto it = first; it != last; ++it) {
        begin = std::min(begin, it->row_first);
        end = std::max(end, it->row_end);
    }
}

// Adds the quad as a piece of the stroke being made: every quad of an outline turns the same
// way, so a pixel lies inside the union of the pieces exactly where the windings of all their
// edges add up to nonzero.
void append_piece(ShapeBatch& batch, std::span<const PointF> quad, ClipBox clip) {
    // A piece refers to its edges by index range, so all of them must be appended in one go, with
    // nothing else added to batch.edges in between.
    Piece piece;
    piece.edge_begin = static_cast<int>(batch.edges.size());
    append_polygon_edges(batch, quad, clip);
    piece.edge_end = static_cast<int>(batch.edges.size());
    // A quad that crosses no row of the clip box leaves no piece. This also guarantees an edge for
    // widen_rows below, so INT_MAX and INT_MIN do not survive in a stored piece.
    if (piece.edge_begin == piece.edge_end) {
        return;
    }
    piece.row_first = INT_MAX;
    piece.row_end = INT_MIN;
    widen_rows(batch.edges.begin() + piece.edge_begin, batch.edges.end(), piece.row_first,
               piece.row_end);
    batch.pieces.push_back(piece);
}

// A disc that misses the clip's rows comes back with row_first not below row_end;
// add_polygon_outline tests for that before storing a join.
Disc make_disc(PointF center, double radius, ClipBox clip) {
    Disc disc;
    disc.cx = center.x;
    disc.cy = center.y;
    disc.r2 = radius * radius;
    // One spare row each side; the per-row test decides.
    disc.row_first = ceil_clamped(center.y - radius - 1, clip.y0, clip.y1);
    disc.row_end = ceil_clamped(center.y + radius + 1, clip.y0, clip.y1);
    return disc;
}

// Sorts edges [first, last) by first row, those starting above the clip box as if they started
// on its top row: the walker adds all of those on the shape's first row anyway. A ring's outline
// has ~130 edges over a few hundred rows, which a count per row sorts in one pass; comparison
// sorting them took a twentieth of the tunnel's time.
void sort_by_first_row(std::vector<Edge>::iterator first, std::vector<Edge>::iterator last,
                       int clip_top) {
    constexpr std::ptrdiff_t FEW = 16;
    constexpr std::ptrdiff_t ROWS_PER_EDGE = 8;  // sparser than this, counting costs more
    const std::ptrdiff_t count = last - first;
    const auto row_of = [clip_top](const Edge& edge) { return std::max(edge.row_first, clip_top); };
    // With no edges these keep their extreme values, but the test of `count` below then returns
    // before they are subtracted.
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (auto it = first; it != last; ++it) {
        top = std::min(top, row_of(*it));
        bottom = std::max(bottom, row_of(*it));
    }
    // The subtraction is done in 64 bits, as two int rows may lie further apart than an int can
    // hold. For 130 edges counting is used up to a spread of 1040 rows.
    if (count <= FEW || static_cast<std::int64_t>(bottom) - top > ROWS_PER_EDGE * count) {
        std::sort(first, last,
                  [](const Edge& a, const Edge& b) { return a.row_first < b.row_first; });
        return;
    }
    // These keep their memory from call to call, and each thread has its own pair, so batches can
    // be built on several threads at once.
    thread_local std::vector<int> starts;
    thread_local std::vector<Edge> sorted;
    // One slot per row from top to bottom, plus one in front. Counting a row in the slot after its
    // own makes the running sum give each row's first output position: edges on rows 0, 0 and 2
    // count as 0, 2, 0, 1 and add up to 0, 2, 2, 3, so row 0 starts at 0 and row 2 at 2.
    starts.assign(static_cast<std::size_t>(bottom - top) + 2, 0);
    for (auto it = first; it != last; ++it) {
        ++starts[row_of(*it) - top + 1];
    }
    for (std::size_t row = 1; row < starts.size(); ++row) {
        starts[row] += starts[row - 1];
    }
    sorted.resize(static_cast<std::size_t>(count));
    for (auto it = first; it != last; ++it) {
        // Taking a position advances it, so edges of the same row follow one another in their
        // original order.
        sorted[starts[row_of(*it) - top]++] = *it;
    }
    std::copy(sorted.begin(), sorted.end(), first);
}

// Sorts the shape's edges (a polygon's) or pieces (a stroke's) and discs by first row and sets
// its rows; false when it touches no row.
bool finish_edge_shape(ShapeBatch& batch, Shape& shape) {
    // Closes the index ranges that start_shape opened. Everything appended since then is taken to
    // belong to this shape, so two shapes must not be built in the same batch at the same time.
    shape.edge_end = static_cast<int>(batch.edges.size());
    shape.piece_end = static_cast<int>(batch.pieces.size());
    shape.disc_end = static_cast<int>(batch.discs.size());
    const auto by_first_row = [](const auto& a, const auto& b) {
        return a.row_first < b.row_first;
    };
    const auto first_edge = batch.edges.begin() + shape.edge_begin;
    const auto last_edge = batch.edges.begin() + shape.edge_end;
    const auto first_piece = batch.pieces.begin() + shape.piece_begin;
    const auto last_piece = batch.pieces.begin() + shape.piece_end;
    const auto first_disc = batch.discs.begin() + shape.disc_begin;
    const auto last_disc = batch.discs.begin() + shape.disc_end;
    // Starts from an inverted range, so a shape without any items ends up with no rows and is
    // rejected below.
    int row_begin = shape.clip.y1;
    int row_end = shape.clip.y0;
    // A stroke's edges must stay where they are, because its pieces point to them by index; only
    // the pieces are reordered. A polygon has no pieces, so its edges can be sorted themselves.
    if (shape.kind == ShapeKind::stroke) {
        std::sort(first_piece, last_piece, by_first_row);
        widen_rows(first_piece, last_piece, row_begin, row_end);
    } else {
        sort_by_first_row(first_edge, last_edge, shape.clip.y0);
        widen_rows(first_edge, last_edge, row_begin, row_end);
    }
    std::sort(first_disc, last_disc, by_first_row);
    widen_rows(first_disc, last_disc, row_begin, row_end);
    shape.row_begin = std::max(row_begin, shape.clip.y0);
    shape.row_end = std::min(row_end, shape.clip.y1);
    if (shape.row_begin >= shape.row_end) {
        // Takes back what was appended since start_shape, so a rejected shape leaves no orphaned
        // items in the batch.
        batch.edges.resize(shape.edge_begin);
        batch.pieces.resize(shape.piece_begin);
        batch.discs.resize(shape.disc_begin);
        return false;
    }
    return true;
}

// Notes the current sizes as the beginnings of the shape's ranges. It must therefore run before
// the shape's edges, pieces or discs are appended; the shape itself enters the batch later.
Shape start_shape(const ShapeBatch& batch, ShapeKind kind, Rgba color, ClipBox clip) {
    Shape shape;
    shape.kind = kind;
    shape.color = color;
    shape.clip = clip;
    shape.edge_begin = static_cast<int>(batch.edges.size());
    shape.piece_begin = static_cast<int>(batch.pieces.size());
    shape.disc_begin = static_cast<int>(batch.discs.size());
    return shape;
}

void add_edge_shape(ShapeBatch& batch, Shape shape) {
    if (finish_edge_shape(batch, shape)) {
        batch.shapes.push_back(shape);
    }
}

double stroke_width(double width) {
    // Written as a negation so that NaN also gives 1, along with zero, negative and hairline
    // widths.
    if (!(width >= 1.0)) {
        return 1.0;
    }
    return std::min(width, MAX_STROKE_WIDTH);
}

bool all_finite(std::span<const PointF> points) {
    return std::all_of(points.begin(), points.end(), finite);
}

}  // namespace

// Offsets both ends by half the width at right angles to the line and adds no caps. From (0, 0) to
// (10, 0) at width 4 the corners are (0, 2), (10, 2), (10, -2), (0, -2). The corners turn the same
// way whatever the line's direction, which append_piece relies on.
std::array<PointF, 4> line_quad(PointF from, PointF to, double width) {
    const double half = stroke_width(width) / 2;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    // A line without length has no direction, so it becomes a square as wide as the stroke,
    // centred on the point.
    if (length == 0) {
        return {PointF{from.x - half, from.y - half}, PointF{from.x + half, from.y - half},
                PointF{from.x + half, from.y + half}, PointF{from.x - half, from.y + half}};
    }
    const double nx = -dy * (half / length);
    const double ny = dx * (half / length);
    return {PointF{from.x + nx, from.y + ny}, PointF{to.x + nx, to.y + ny},
            PointF{to.x - nx, to.y - ny}, PointF{from.x - nx, from.y - ny}};
}

void add_fill_polygon(ShapeBatch& batch, std::span<const PointF> points, Rgba color, ClipBox clip) {
    // Rejecting non-finite points here matters for the later steps, which convert coordinates to
    // int rows.
    if (points.size() < 3 || clip.empty() || !all_finite(points)) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::polygon, color, clip);
    append_polygon_edges(batch, points, clip);
    add_edge_shape(batch, shape);
}

void add_polygon_outline(ShapeBatch& batch, std::span<const PointF> points, double width,
                         Rgba color, ClipBox clip) {
    // Two points are enough: the outline then runs there and back, and since both quads turn the
    // same way their windings add up instead of cancelling.
    if (points.size() < 2 || clip.empty() || !all_finite(points)) {
        return;
    }
    width = stroke_width(width);
    Shape shape = start_shape(batch, ShapeKind::stroke, color, clip);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const PointF a = points[k];
        const PointF b = points[(k + 1) % points.size()];
        // Each edge's quad and join are closed shapes of their own, so one that stays clear of
        // the clip box (most of a near tunnel ring) can be left out.
        const double reach = width / 2 + 1;
        // The edge's bounding box is widened by half the stroke and a pixel: at width 6 the reach
        // is 4, so an edge ending at x = -5 misses a clip box starting at 0. Skipping also drops
        // the join at `a`, which lies within the same box; the join at `b` is left to the next
        // edge.
        if (std::max(a.x, b.x) + reach < clip.x0 || std::min(a.x, b.x) - reach > clip.x1 ||
            std::max(a.y, b.y) + reach < clip.y0 || std::min(a.y, b.y) - reach > clip.y1) {
            continue;
        }
        // A repeated point gets just its join. The square line_quad makes for it turns the
        // opposite way from the other quads and could cancel their windings.
        if (a.x != b.x || a.y != b.y) {
            const std::array<PointF, 4> quad = line_quad(a, b, width);
            // Finite points can still give an infinite quad, as the difference of two huge
            // coordinates may overflow.
            if (all_finite(quad)) {
                append_piece(batch, quad, clip);
            }
        }
        // Each edge adds the disc at its start only, so going round the outline gives one round
        // join per point.
        const Disc join = make_disc(a, width / 2, clip);
        if (join.row_first < join.row_end) {
            batch.discs.push_back(join);
        }
    }
    add_edge_shape(batch, shape);
}

void add_line(ShapeBatch& batch, PointF from, PointF to, double width, Rgba color, ClipBox clip) {
    if (clip.empty() || !finite(from) || !finite(to)) {
        return;
    }
    const std::array<PointF, 4> quad = line_quad(from, to, width);
    if (!all_finite(quad)) {
        return;
    }
    // A single quad needs no union of pieces, so it is drawn as a polygon, with square ends and no
    // joins.
    Shape shape = start_shape(batch, ShapeKind::polygon, color, clip);
    append_polygon_edges(batch, quad, clip);
    add_edge_shape(batch, shape);
}

namespace {

void add_circle_shape(ShapeBatch& batch, Shape shape) {
    int row_first = shape.outer.row_first;
    int row_end = shape.outer.row_end;
    // The centre pixel's row is added explicitly, so that it is visited whatever rows the disc
    // covers.
    if (shape.has_center_pixel) {
        row_first = std::min(row_first, shape.center_py);
        row_end = std::max(row_end, shape.center_py + 1);
    }
    shape.row_begin = std::max(row_first, shape.clip.y0);
    shape.row_end = std::min(row_end, shape.clip.y1);
    if (shape.row_begin < shape.row_end) {
        batch.shapes.push_back(shape);
    }
}

}  // namespace

void add_fill_circle(ShapeBatch& batch, PointF center, double radius, Rgba color, ClipBox clip) {
    // The negated comparison turns away NaN as well as zero and negative radii.
    if (clip.empty() || !finite(center) || !(radius > 0)) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::circle, color, clip);
    shape.outer = make_disc(center, radius, clip);
    // The pixel holding the centre is always drawn, so tiny circles never vanish.
    const double px = std::floor(center.x + 0.5);
    // Adding a half before the floor picks the nearest row: 2.4 gives 2 and 2.5 gives 3.
    const double py = std::floor(center.y + 0.5);
    // Compared as doubles, before the conversion, because a finite centre far away may not fit in
    // an int.
    if (px >= clip.x0 && px < clip.x1 && py >= clip.y0 && py < clip.y1) {
        shape.has_center_pixel = true;
        shape.center_px = static_cast<int>(px);
        shape.center_py = static_cast<int>(py);
    }
    add_circle_shape(batch, shape);
}

void add_circle_outline(ShapeBatch& batch, PointF center, double radius, double width, Rgba color,
                        ClipBox clip) {
    if (clip.empty() || !finite(center) || !(radius > 0) || !(width > 0)) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::circle, color, clip);
    shape.outer = make_disc(center, radius, clip);
    // The stroke grows inwards from `radius`: radius 10 and width 3 leave the ring between discs
    // of 10 and 7. A stroke wider than the radius has no inner disc and fills the circle.
    const double inner_radius = radius - width;
    if (inner_radius >= 0) {
        shape.has_inner = true;
        shape.inner = make_disc(center, inner_radius, clip);
    }
    add_circle_shape(batch, shape);
}

namespace {

// Limits the corner to half the smaller side, so opposite arcs cannot overlap: a 40 x 11 rectangle
// asked for corner 8 gets 5. The sides must not be negative, or the clamp's limits would be
// reversed.
RoundRect round_rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                     std::int64_t corner) {
    return RoundRect{x, y, w, h, std::clamp<std::int64_t>(corner, 0, std::min(w, h) / 2)};
}

void add_rect_shape(ShapeBatch& batch, Shape shape) {
    const RoundRect& r = shape.rect;
    const ClipBox& clip = shape.clip;
    // The 64-bit sums hold for rectangles near the ends of int. The rectangle itself stays uncut,
    // so its rounded corners keep their place when the clip box covers only part of it.
    if (r.x >= clip.x1 || r.x + r.w <= clip.x0) {
        return;
    }
    shape.row_begin = static_cast<int>(std::max<std::int64_t>(r.y, clip.y0));
    shape.row_end = static_cast<int>(std::min<std::int64_t>(r.y + r.h, clip.y1));
    if (shape.row_begin < shape.row_end) {
        batch.shapes.push_back(shape);
    }
}

}  // namespace

void add_fill_rect(ShapeBatch& batch, IRect rect, int corner_radius, Rgba color, ClipBox clip) {
    if (clip.empty() || rect.w <= 0 || rect.h <= 0) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::rect, color, clip);
    shape.rect = round_rect(rect.x, rect.y, rect.w, rect.h, corner_radius);
    add_rect_shape(batch, shape);
}

void add_rect_outline(ShapeBatch& batch, IRect rect, int width, int corner_radius, Rgba color,
                      ClipBox clip) {
    if (clip.empty() || rect.w <= 0 || rect.h <= 0 || width <= 0) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::rect, color, clip);
    shape.rect = round_rect(rect.x, rect.y, rect.w, rect.h, corner_radius);
    const std::int64_t w = width;
    // Half the smaller side, by floor division, or more leaves no hole.
    if (w < std::min<std::int64_t>(rect.w, rect.h) / 2) {
        // The hole's corner shrinks by the stroke width, which gives inner and outer arcs the same
        // centre. A 20 x 10 rectangle with width 2 and corner 5 gets a 16 x 6 hole with corner 3.
        shape.has_hole = true;
        shape.hole =
            round_rect(shape.rect.x + w, shape.rect.y + w, shape.rect.w - 2 * w,
                       shape.rect.h - 2 * w, std::max<std::int64_t>(0, shape.rect.corner - w));
    }
    add_rect_shape(batch, shape);
}

// Indices in `later` count from the start of its own vectors, so they are shifted by the sizes
// this batch had before anything was added; those sizes must be read first. `later` must be a
// different batch, as growing a vector while looping over it would invalidate the loop.
void ShapeBatch::append(const ShapeBatch& later) {
    const int shapes_before = static_cast<int>(shapes.size());
    const int edges_before = static_cast<int>(edges.size());
    const int pieces_before = static_cast<int>(pieces.size());
    const int discs_before = static_cast<int>(discs.size());
    const int images_before = static_cast<int>(images.size());
    const int ring_fields_before = static_cast<int>(ring_fields.size());
    const int ring_levels_before = static_cast<int>(ring_levels.size());
    for (Shape shape : later.shapes) {
        // With 100 edges already here, a shape's edges [0, 4) become [100, 104). The index fields
        // are shifted whatever the shape's kind.
        shape.edge_begin += edges_before;
        shape.edge_end += edges_before;
        shape.piece_begin += pieces_before;
        shape.piece_end += pieces_before;
        shape.disc_begin += discs_before;
        shape.disc_end += discs_before;
        shape.image_index += images_before;
        shape.ring_field_index += ring_fields_before;
        shapes.push_back(shape);
    }
    edges.insert(edges.end(), later.edges.begin(), later.edges.end());
    for (Piece piece : later.pieces) {
        piece.edge_begin += edges_before;
        piece.edge_end += edges_before;
        pieces.push_back(piece);
    }
    discs.insert(discs.end(), later.discs.begin(), later.discs.end());
    images.insert(images.end(), later.images.begin(), later.images.end());
    for (RingField field : later.ring_fields) {
        field.level_begin += ring_levels_before;
        field.level_end += ring_levels_before;
        ring_fields.push_back(field);
    }
    ring_levels.insert(ring_levels.end(), later.ring_levels.begin(), later.ring_levels.end());
    // Group ends are counts of shapes, so they move by the number of shapes: after 5 shapes, an
    // end of 2 becomes 7.
    for (const int end : later.group_ends) {
        group_ends.push_back(shapes_before + end);
    }
}

void add_image(ShapeBatch& batch, const ImageBlit& blit, ClipBox clip) {
    // The image is read before any test, so blit.image must not be null.
    const Image& image = *blit.image;
    if (image.width <= 0 || image.height <= 0) {
        return;
    }
    // Only rows the pixel vector really holds.
    const std::int64_t rows = std::min<std::int64_t>(
        image.height, static_cast<std::int64_t>(image.pixels.size()) / image.width);
    // The clip box is narrowed to the part the image can fill. With a width of 10, a height of 8
    // and only 75 pixels stored, that is 7 rows, so an incomplete last row is not drawn.
    const ClipBox visible{static_cast<int>(std::max<std::int64_t>(blit.x, clip.x0)),
                          static_cast<int>(std::max<std::int64_t>(blit.y, clip.y0)),
                          static_cast<int>(std::min<std::int64_t>(blit.x + image.width, clip.x1)),
                          static_cast<int>(std::min<std::int64_t>(blit.y + rows, clip.y1))};
    if (visible.empty()) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::image, Rgba{}, visible);
    shape.row_begin = visible.y0;
    shape.row_end = visible.y1;
    shape.image_index = static_cast<int>(batch.images.size());
    batch.images.push_back(blit);
    batch.shapes.push_back(shape);
    // An image closes its group by itself; the other add functions here leave that to the caller.
    batch.end_group();
}

// The batch keeps the mask's address, not a copy, so the mask must outlive the batch's use of it.
void add_ring_field(ShapeBatch& batch, const RingMask& mask, Rgb color,
                    std::span<const std::uint8_t> alphas, ClipBox clip) {
    // Opacities of rings beyond the farthest corner are cut off first. With the centre at (640,
    // 360) of a 1280 x 720 frame and spacing 10, the corner is 735 px away when rounded up, so
    // entries from 75 on are ignored.
    const std::vector<RingLevel> levels =
        ring_levels(alphas.first(std::min<std::size_t>(alphas.size(), reaching_rings(mask))));
    if (levels.empty() || clip.empty()) {
        return;
    }
    // Levels are in ring order, so the last one's end gives the largest radius. With end ring 5,
    // spacing 10 and centre row 100, rows 60 to 140 remain, cut to the clip box.
    const PixelRange rows =
        ring_rows(mask.geometry, levels.back().end_ring, PixelRange{clip.y0, clip.y1});
    if (rows.begin >= rows.end) {
        return;
    }
    Shape shape = start_shape(batch, ShapeKind::rings, Rgba(color), clip);
    shape.row_begin = rows.begin;
    shape.row_end = rows.end;
    shape.ring_field_index = static_cast<int>(batch.ring_fields.size());
    // The field refers to its levels by index range in the shared vector, so growth of that vector
    // does not upset it.
    const int level_begin = static_cast<int>(batch.ring_levels.size());
    batch.ring_levels.insert(batch.ring_levels.end(), levels.begin(), levels.end());
    batch.ring_fields.push_back(
        RingField{&mask, color, level_begin, static_cast<int>(batch.ring_levels.size())});
    batch.shapes.push_back(shape);
}

}  // namespace canvas_detail
