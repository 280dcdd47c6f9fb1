// Per row, every shape of a group yields its covered spans, sorted and disjoint. "Later wins"
// is then resolved per row: with few spans by subtracting what later shapes cover, going from
// the last shape to the first; with many (the beat pulse's hundreds of rings on one layer) by
// an owner index per pixel of the row, so the work stays linear in the row's width. Either way
// each visible run has one colour and is blended as a span, and no layer buffer exists.
// Groups are drawn in order within each band of rows; a shape's active edges carry over from
// one band to the next, so no row is walked twice.
#include "platform/canvas/canvas_raster.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/canvas/canvas_helper.h"
#include "platform/canvas/canvas_rings.h"
#include "platform/canvas/canvas_spans.h"

namespace canvas_detail {
namespace {

struct Span {
    int x0 = 0, x1 = 0;  // [x0, x1)
};

struct Crossing {
    double x = 0;
    int winding = 0;
    int edge = 0;
};

// Active edges, pieces and discs of one shape live in the slots [begin, begin + count) of the
// walker's active arrays, which have one slot per edge, piece or disc of the batch.
struct ShapeCursor {
    int next_edge = 0, active_edges = 0;
    int next_piece = 0, active_pieces = 0;
    int next_disc = 0, active_discs = 0;
    int next_change = INT_MIN;  // first row where an edge, piece or disc starts or ends
};

constexpr std::uint32_t NO_OWNER = UINT32_MAX;
// Above this many spans in one row, the owner index beats interval subtraction.
constexpr std::size_t MAX_SUBTRACTED_SPANS = 16;

// Pixels [lo, hi] of a real range, clipped to the box's columns.
bool clipped_span(double lo, double hi, const ClipBox& clip, Span& out) {
    out.x0 = ceil_clamped(lo, clip.x0, clip.x1);
    out.x1 = ceil_clamped(hi + 1, clip.x0, clip.x1);
    return out.x0 < out.x1;
}

// The pixels of the disc on `row`. The square root only guesses the ends; the exact test
// (i - cx)^2 + dy^2 <= r2 then settles them, so rounding never decides a pixel.
bool disc_span(const Disc& disc, int row, const ClipBox& clip, Span& out) {
    const double dy = row - disc.cy;
    const double dy2 = dy * dy;
    if (!(dy2 <= disc.r2)) {
        return false;
    }
    const auto inside = [&](double x) {
        const double dx = x - disc.cx;
        return dx * dx + dy2 <= disc.r2;
    };
    const double half = std::sqrt(disc.r2 - dy2);
    double lo = std::ceil(disc.cx - half);
    double hi = std::floor(disc.cx + half);
    // Up to two steps each way; a step not taken settles that end, as the same test would
    // fail again.
    for (int step = 0; step < 2 && inside(lo - 1); ++step) {
        --lo;
    }
    for (int step = 0; step < 2 && inside(hi + 1); ++step) {
        ++hi;
    }
    for (int step = 0; step < 2 && !inside(lo); ++step) {
        ++lo;
    }
    for (int step = 0; step < 2 && !inside(hi); ++step) {
        --hi;
    }
    return lo <= hi && clipped_span(lo, hi, clip, out);
}

// The pixels of the rounded rectangle on `row`. A corner's circle has radius c and its centre
// c - 1/2 pixels inside both edges; in doubled units everything is an integer.
bool rect_span(const RoundRect& rect, int row, const ClipBox& clip, Span& out) {
    if (row < rect.y || row >= rect.y + rect.h) {
        return false;
    }
    const std::int64_t c = rect.corner;
    const std::int64_t from_edge = std::min<std::int64_t>(row - rect.y, rect.y + rect.h - 1 - row);
    std::int64_t inset = 0;
    if (from_edge < c) {
        const std::int64_t dy2 = 2 * c - 1 - 2 * from_edge;
        const std::int64_t reach = isqrt(4 * c * c - dy2 * dy2);
        // Smallest i >= 0 with 2c - 1 - 2i <= reach.
        inset = std::max<std::int64_t>(0, (2 * c - 1 - reach + 1) / 2);
    }
    const std::int64_t lo = std::clamp<std::int64_t>(rect.x + inset, clip.x0, clip.x1);
    const std::int64_t end = std::min<std::int64_t>(rect.x + rect.w - inset, clip.x1);
    out.x0 = static_cast<int>(lo);
    out.x1 = static_cast<int>(std::max(lo, end));
    return lo < end;
}

// Rows usually cross a handful of edges, where insertion sort beats std::sort.
template <class T, class Less>
void sort_small(std::vector<T>& items, Less less) {
    constexpr std::size_t FEW = 16;
    if (items.size() > FEW) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    for (std::size_t i = 1; i < items.size(); ++i) {
        const T moving = items[i];
        std::size_t j = i;
        for (; j > 0 && less(moving, items[j - 1]); --j) {
            items[j] = items[j - 1];
        }
        items[j] = moving;
    }
}

// Rows per band: a band of the frame stays in cache while every group of the batch passes
// over it.
constexpr int BAND_ROWS = 16;
// Below this many rows of shapes in a batch (a text, a few buttons), handing half of it to the
// helper thread costs more than it saves.
constexpr long long MIN_SHARED_ROWS = 4096;
// A row of a ring field blends across the whole field, as much work as the rows of a few dozen
// shapes: the beat pulse alone is worth sharing.
constexpr long long RING_FIELD_ROW_WEIGHT = 32;

struct RowRange {
    int begin = INT_MAX, end = INT_MIN;
};

// The groups each band of rows meets, in drawing order: a play frame has ~1,500 groups, most of
// them a few rows tall, and a band passes over only its own.
struct BandGroups {
    std::vector<RowRange> group_rows;  // rows of each group's shapes
    std::vector<int> starts;           // band b meets groups[starts[b], starts[b + 1])
    std::vector<int> groups;

    void build(const ShapeBatch& batch, int first_row, int end_row) {
        group_rows.assign(batch.group_ends.size(), RowRange{});
        for (std::size_t g = 0, k = 0; g < batch.group_ends.size(); ++g) {
            for (; k < static_cast<std::size_t>(batch.group_ends[g]); ++k) {
                group_rows[g].begin = std::min(group_rows[g].begin, batch.shapes[k].row_begin);
                group_rows[g].end = std::max(group_rows[g].end, batch.shapes[k].row_end);
            }
        }
        const int bands = (end_row - first_row + BAND_ROWS - 1) / BAND_ROWS;
        starts.assign(static_cast<std::size_t>(bands) + 1, 0);
        const auto for_each_band = [&](std::size_t g, auto visit) {
            const RowRange rows = group_rows[g];
            if (rows.begin < rows.end) {
                const int last = (rows.end - 1 - first_row) / BAND_ROWS;
                for (int band = (rows.begin - first_row) / BAND_ROWS; band <= last; ++band) {
                    visit(band);
                }
            }
        };
        for (std::size_t g = 0; g < group_rows.size(); ++g) {
            for_each_band(g, [&](int band) { ++starts[band + 1]; });
        }
        for (int band = 0; band < bands; ++band) {
            starts[band + 1] += starts[band];
        }
        groups.resize(starts[bands]);
        std::vector<int> next_slot(starts.begin(), starts.end() - 1);
        for (std::size_t g = 0; g < group_rows.size(); ++g) {
            for_each_band(g, [&](int band) { groups[next_slot[band]++] = static_cast<int>(g); });
        }
    }
};

// A batch's rows cut into a few chunks of whole bands, handed out in order to whichever thread
// asks next. Each thread's chunks come in increasing order, which is all a walker needs. Most
// shapes then lie within one thread's chunk; handed out band by band, both threads walked most
// shapes, and the two together took a tenth more CPU time.
constexpr int CHUNKS = 8;

struct BandJob {
    const ShapeBatch* batch = nullptr;
    const BandGroups* band_groups = nullptr;
    std::uint32_t* frame = nullptr;
    int stride = 0;
    int first_row = 0, end_row = 0;
    int chunk_rows = 0;  // a whole number of bands
    std::atomic<int> next_chunk{0};

    // First row of the next chunk nobody took; end_row when none is left.
    int take_chunk() {
        const long long row =
            first_row + 1LL * chunk_rows * next_chunk.fetch_add(1, std::memory_order_relaxed);
        return row < end_row ? static_cast<int>(row) : end_row;
    }
};

class BatchWalker {
  public:
    void draw(BandJob& job) {
        start(*job.batch, job.stride);
        for (int chunk = job.take_chunk(); chunk < job.end_row; chunk = job.take_chunk()) {
            const int chunk_end = std::min(chunk + job.chunk_rows, job.end_row);
            for (int band = chunk; band < chunk_end; band += BAND_ROWS) {
                draw_band(job, band);
            }
        }
    }

  private:
    void draw_band(const BandJob& job, int band) {
        const ShapeBatch& batch = *job.batch;
        const BandGroups& band_groups = *job.band_groups;
        const int band_end = std::min(band + BAND_ROWS, job.end_row);
        const int index = (band - job.first_row) / BAND_ROWS;
        for (int i = band_groups.starts[index]; i < band_groups.starts[index + 1]; ++i) {
            const int g = band_groups.groups[i];
            first_ = g == 0 ? 0 : batch.group_ends[g - 1];
            last_ = batch.group_ends[g];
            const Shape& lead = batch.shapes[first_];
            const RowRange rows = band_groups.group_rows[g];
            const int row_end = std::min(band_end, rows.end);
            for (int row = std::max(band, rows.begin); row < row_end; ++row) {
                std::uint32_t* row_pixels =
                    job.frame + static_cast<std::ptrdiff_t>(row) * job.stride;
                if (lead.kind == ShapeKind::image) {
                    blend_image_shape_row(batch, lead, row, row_pixels);
                    continue;
                }
                if (lead.kind == ShapeKind::rings) {
                    draw_ring_field_row(batch, lead, row, row_pixels);
                    continue;
                }
                collect_row(batch, row);
                compose_row(batch, row_pixels);
            }
        }
    }

    void start(const ShapeBatch& batch, int stride) {
        cursors_.assign(batch.shapes.size(), ShapeCursor{});
        for (std::size_t k = 0; k < batch.shapes.size(); ++k) {
            cursors_[k].next_edge = batch.shapes[k].edge_begin;
            cursors_[k].next_piece = batch.shapes[k].piece_begin;
            cursors_[k].next_disc = batch.shapes[k].disc_begin;
        }
        active_edges_.resize(batch.edges.size());
        active_pieces_.resize(batch.pieces.size());
        active_discs_.resize(batch.discs.size());
        offsets_.resize(batch.shapes.size() + 1);
        if (owner_.size() < static_cast<std::size_t>(stride)) {
            owner_.assign(stride, NO_OWNER);
        }
    }

    static void blend_image_shape_row(const ShapeBatch& batch, const Shape& shape, int row,
                                      std::uint32_t* row_pixels) {
        const ImageBlit& blit = batch.images[shape.image_index];
        const std::uint32_t* source = blit.image->pixels.data() +
                                      (row - blit.y) * blit.image->width + (shape.clip.x0 - blit.x);
        blend_image_row(row_pixels + shape.clip.x0, source, shape.clip.x1 - shape.clip.x0,
                        blit.opacity);
    }

    static void draw_ring_field_row(const ShapeBatch& batch, const Shape& shape, int row,
                                    std::uint32_t* row_pixels) {
        const RingField& field = batch.ring_fields[shape.ring_field_index];
        const std::span<const RingLevel> levels(batch.ring_levels.data() + field.level_begin,
                                                batch.ring_levels.data() + field.level_end);
        draw_ring_row(*field.mask, levels, field.color, PixelRange{shape.clip.x0, shape.clip.x1},
                      row, row_pixels);
    }

    // Spans of shape k (of the current group) on the current row.
    int span_begin(std::size_t k) const { return offsets_[k - first_]; }
    int span_end(std::size_t k) const { return offsets_[k - first_ + 1]; }

    void collect_row(const ShapeBatch& batch, int row) {
        spans_.clear();
        for (std::size_t k = first_; k < last_; ++k) {
            offsets_[k - first_] = static_cast<int>(spans_.size());
            const Shape& shape = batch.shapes[k];
            if (row < shape.row_begin || row >= shape.row_end) {
                continue;
            }
            switch (shape.kind) {
                case ShapeKind::polygon:
                    update_active(batch, k, row);
                    polygon_spans(batch, k, row, spans_);
                    break;
                case ShapeKind::stroke:
                    update_active(batch, k, row);
                    stroke_spans(batch, k, row);
                    break;
                case ShapeKind::circle:
                    circle_spans(shape, row);
                    break;
                case ShapeKind::rect:
                    rect_spans(shape, row);
                    break;
                case ShapeKind::image:
                case ShapeKind::rings:
                    break;  // groups of their own, never composed
            }
        }
        offsets_[last_ - first_] = static_cast<int>(spans_.size());
    }

    // Drops edges (a polygon's), pieces (a stroke's) and discs that ended above `row`, adds
    // those that start on it.
    void update_active(const ShapeBatch& batch, std::size_t k, int row) {
        ShapeCursor& cursor = cursors_[k];
        if (row < cursor.next_change) {
            return;
        }
        const Shape& shape = batch.shapes[k];
        cursor.next_change = INT_MAX;
        if (shape.kind == ShapeKind::stroke) {
            cursor.active_pieces = update_list(
                batch.pieces, shape.piece_end, row, active_pieces_.data() + shape.piece_begin,
                cursor.active_pieces, cursor.next_piece, cursor.next_change);
        } else {
            cursor.active_edges = update_list(
                batch.edges, shape.edge_end, row, active_edges_.data() + shape.edge_begin,
                cursor.active_edges, cursor.next_edge, cursor.next_change);
        }
        cursor.active_discs =
            update_list(batch.discs, shape.disc_end, row, active_discs_.data() + shape.disc_begin,
                        cursor.active_discs, cursor.next_disc, cursor.next_change);
    }

    // One active list of indices into `items` (sorted by row_first up to `end`); returns its
    // new length and lowers next_change to the next row where it changes.
    template <class Item>
    static int update_list(const std::vector<Item>& items, int end, int row, int* active, int count,
                           int& next, int& next_change) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (items[active[i]].row_end > row) {
                active[kept++] = active[i];
                next_change = std::min(next_change, items[active[i]].row_end);
            }
        }
        for (; next < end && items[next].row_first <= row; ++next) {
            if (items[next].row_end > row) {
                active[kept++] = next;
                next_change = std::min(next_change, items[next].row_end);
            }
        }
        if (next < end) {
            next_change = std::min(next_change, items[next].row_first);
        }
        return kept;
    }

    // Nonzero winding: pixel i is inside when the windings of the crossings at x <= i do not
    // sum to 0, so a span runs from ceil(entry) to ceil(exit) - 1.
    void polygon_spans(const ShapeBatch& batch, std::size_t k, int row, std::vector<Span>& out) {
        const Shape& shape = batch.shapes[k];
        int* edges = active_edges_.data() + shape.edge_begin;
        const int count = cursors_[k].active_edges;
        if (count == 2) {
            // A convex outline: one edge in, one out.
            const Edge& a = batch.edges[edges[0]];
            const Edge& b = batch.edges[edges[1]];
            const double xa = a.x0 + (row - a.y0) * a.slope;
            const double xb = b.x0 + (row - b.y0) * b.slope;
            if (a.winding + b.winding == 0) {
                const Span span{ceil_clamped(std::min(xa, xb), shape.clip.x0, shape.clip.x1),
                                ceil_clamped(std::max(xa, xb), shape.clip.x0, shape.clip.x1)};
                if (span.x0 < span.x1) {
                    out.push_back(span);
                }
                return;
            }
        }
        crossings_.resize(count);
        for (int i = 0; i < count; ++i) {
            const Edge& edge = batch.edges[edges[i]];
            crossings_[i] = {edge.x0 + (row - edge.y0) * edge.slope, edge.winding, edges[i]};
        }
        sort_small(crossings_, [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        // Keeping the active edges in this order leaves next row's crossings nearly sorted.
        for (int i = 0; i < count; ++i) {
            edges[i] = crossings_[i].edge;
        }
        int winding = 0;
        double entry = 0;
        for (const Crossing& crossing : crossings_) {
            const int before = winding;
            winding += crossing.winding;
            if (before == 0 && winding != 0) {
                entry = crossing.x;
            } else if (before != 0 && winding == 0) {
                Span span{ceil_clamped(entry, shape.clip.x0, shape.clip.x1),
                          ceil_clamped(crossing.x, shape.clip.x0, shape.clip.x1)};
                if (span.x0 < span.x1) {
                    out.push_back(span);
                }
            }
        }
    }

    // Each piece is convex, so a row crosses two of its edges or none, and the pixels between
    // the two crossings are its span; the stroke is the union of its pieces' and discs' spans.
    void stroke_spans(const ShapeBatch& batch, std::size_t k, int row) {
        const Shape& shape = batch.shapes[k];
        const ShapeCursor& cursor = cursors_[k];
        pieces_.clear();
        const int* pieces = active_pieces_.data() + shape.piece_begin;
        for (int i = 0; i < cursor.active_pieces; ++i) {
            Span span;
            if (piece_span(batch, batch.pieces[pieces[i]], row, shape.clip, span)) {
                pieces_.push_back(span);
            }
        }
        const int* discs = active_discs_.data() + shape.disc_begin;
        for (int i = 0; i < cursor.active_discs; ++i) {
            Span span;
            if (disc_span(batch.discs[discs[i]], row, shape.clip, span)) {
                pieces_.push_back(span);
            }
        }
        sort_small(pieces_, [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        append_union(pieces_);
    }

    static bool piece_span(const ShapeBatch& batch, const Piece& piece, int row,
                           const ClipBox& clip, Span& out) {
        // Without a branch per edge: which edges a row crosses changes at every corner.
        double lo = INFINITY;
        double hi = -INFINITY;
        for (int e = piece.edge_begin; e < piece.edge_end; ++e) {
            const Edge& edge = batch.edges[e];
            const bool crossed = row >= edge.row_first && row < edge.row_end;
            const double x = edge.x0 + (row - edge.y0) * edge.slope;
            lo = crossed && x < lo ? x : lo;
            hi = crossed && x > hi ? x : hi;
        }
        out = {ceil_clamped(lo, clip.x0, clip.x1), ceil_clamped(hi, clip.x0, clip.x1)};
        return out.x0 < out.x1;
    }

    // Appends the union of spans sorted by x0 to spans_, as sorted disjoint spans.
    void append_union(const std::vector<Span>& sorted) {
        const std::size_t first = spans_.size();
        for (const Span& span : sorted) {
            if (spans_.size() > first && span.x0 <= spans_.back().x1) {
                spans_.back().x1 = std::max(spans_.back().x1, span.x1);
            } else {
                spans_.push_back(span);
            }
        }
    }

    void circle_spans(const Shape& shape, int row) {
        Span outer{0, 0};
        disc_span(shape.outer, row, shape.clip, outer);
        if (shape.has_center_pixel && row == shape.center_py) {
            if (outer.x0 < outer.x1) {
                outer = {std::min(outer.x0, shape.center_px),
                         std::max(outer.x1, shape.center_px + 1)};
            } else {
                outer = {shape.center_px, shape.center_px + 1};
            }
        }
        if (outer.x0 >= outer.x1) {
            return;
        }
        Span inner;
        if (shape.has_inner && disc_span(shape.inner, row, shape.clip, inner)) {
            push_difference(outer, inner);
        } else {
            spans_.push_back(outer);
        }
    }

    void rect_spans(const Shape& shape, int row) {
        Span outer;
        if (!rect_span(shape.rect, row, shape.clip, outer)) {
            return;
        }
        Span hole;
        if (shape.has_hole && rect_span(shape.hole, row, shape.clip, hole)) {
            push_difference(outer, hole);
        } else {
            spans_.push_back(outer);
        }
    }

    // outer minus inner, where inner lies within outer.
    void push_difference(Span outer, Span inner) {
        if (outer.x0 < inner.x0) {
            spans_.push_back({outer.x0, inner.x0});
        }
        if (inner.x1 < outer.x1) {
            spans_.push_back({inner.x1, outer.x1});
        }
    }

    void compose_row(const ShapeBatch& batch, std::uint32_t* row_pixels) {
        std::size_t shapes_with_spans = 0;
        std::size_t last_with_spans = 0;
        for (std::size_t k = first_; k < last_; ++k) {
            if (span_begin(k) < span_end(k)) {
                ++shapes_with_spans;
                last_with_spans = k;
            }
        }
        if (shapes_with_spans == 0) {
            return;
        }
        if (shapes_with_spans == 1) {
            const Rgba color = batch.shapes[last_with_spans].color;
            for (int s = span_begin(last_with_spans); s < span_end(last_with_spans); ++s) {
                blend_span(row_pixels + spans_[s].x0, spans_[s].x1 - spans_[s].x0, color);
            }
        } else if (spans_.size() <= MAX_SUBTRACTED_SPANS) {
            compose_by_subtraction(batch, row_pixels);
        } else {
            compose_by_owner(batch, row_pixels);
        }
    }

    void compose_by_subtraction(const ShapeBatch& batch, std::uint32_t* row_pixels) {
        covered_.clear();
        for (std::size_t k = last_; k-- > first_;) {
            const int first = span_begin(k);
            const int last = span_end(k);
            if (first == last) {
                continue;
            }
            const Rgba color = batch.shapes[k].color;
            std::size_t c = 0;
            for (int s = first; s < last; ++s) {
                int x = spans_[s].x0;
                const int end = spans_[s].x1;
                while (c < covered_.size() && covered_[c].x1 <= x) {
                    ++c;
                }
                for (std::size_t cc = c; x < end; ++cc) {
                    const int visible_end =
                        cc < covered_.size() ? std::min(covered_[cc].x0, end) : end;
                    if (x < visible_end) {
                        blend_span(row_pixels + x, visible_end - x, color);
                    }
                    x = cc < covered_.size() ? std::max(x, covered_[cc].x1) : end;
                }
            }
            if (k > first_) {
                merge_covered(first, last);  // the group's first shape hides nothing
            }
        }
    }

    // covered_ = covered_ united with spans_[first, last), both sorted and disjoint.
    void merge_covered(int first, int last) {
        merged_.clear();
        std::size_t c = 0;
        int s = first;
        while (c < covered_.size() || s < last) {
            Span next;
            if (s == last || (c < covered_.size() && covered_[c].x0 < spans_[s].x0)) {
                next = covered_[c++];
            } else {
                next = spans_[s++];
            }
            if (!merged_.empty() && next.x0 <= merged_.back().x1) {
                merged_.back().x1 = std::max(merged_.back().x1, next.x1);
            } else {
                merged_.push_back(next);
            }
        }
        covered_.swap(merged_);
    }

    void compose_by_owner(const ShapeBatch& batch, std::uint32_t* row_pixels) {
        int lo = INT_MAX;
        int hi = INT_MIN;
        for (std::size_t k = first_; k < last_; ++k) {
            for (int s = span_begin(k); s < span_end(k); ++s) {
                std::fill(owner_.begin() + spans_[s].x0, owner_.begin() + spans_[s].x1,
                          static_cast<std::uint32_t>(k));
                lo = std::min(lo, spans_[s].x0);
                hi = std::max(hi, spans_[s].x1);
            }
        }
        for (int x = lo; x < hi;) {
            const std::uint32_t owner = owner_[x];
            const int run_start = x;
            while (x < hi && owner_[x] == owner) {
                ++x;
            }
            if (owner != NO_OWNER) {
                blend_span(row_pixels + run_start, x - run_start, batch.shapes[owner].color);
            }
        }
        std::fill(owner_.begin() + lo, owner_.begin() + hi, NO_OWNER);
    }

    std::vector<ShapeCursor> cursors_;
    std::vector<int> active_edges_;
    std::vector<int> active_pieces_;
    std::vector<int> active_discs_;
    std::vector<Crossing> crossings_;
    std::vector<Span> spans_;
    std::vector<Span> pieces_;
    std::vector<int> offsets_;
    std::vector<Span> covered_;
    std::vector<Span> merged_;
    std::vector<std::uint32_t> owner_;
    std::size_t first_ = 0;  // the current group's shapes
    std::size_t last_ = 0;
};

}  // namespace

void draw_batch(const ShapeBatch& batch, std::uint32_t* frame, int stride, Sharing sharing) {
    BandJob job;
    thread_local BandGroups band_groups;
    job.batch = &batch;
    job.band_groups = &band_groups;
    job.frame = frame;
    job.stride = stride;
    job.first_row = INT_MAX;
    job.end_row = INT_MIN;
    long long rows_of_shapes = 0;
    for (const Shape& shape : batch.shapes) {
        job.first_row = std::min(job.first_row, shape.row_begin);
        job.end_row = std::max(job.end_row, shape.row_end);
        rows_of_shapes += std::max(0, shape.row_end - shape.row_begin) *
                          (shape.kind == ShapeKind::rings ? RING_FIELD_ROW_WEIGHT : 1);
    }
    if (job.first_row >= job.end_row) {
        return;
    }
    band_groups.build(batch, job.first_row, job.end_row);
    const int bands = (job.end_row - job.first_row + BAND_ROWS - 1) / BAND_ROWS;
    job.chunk_rows = (bands + CHUNKS - 1) / CHUNKS * BAND_ROWS;
    const auto draw_bands = [](void* context) {
        thread_local BatchWalker walker;
        walker.draw(*static_cast<BandJob*>(context));
    };
    if (rows_of_shapes < MIN_SHARED_ROWS) {
        draw_bands(&job);
    } else {
        run_shared(draw_bands, &job, sharing);
    }
}

}  // namespace canvas_detail
