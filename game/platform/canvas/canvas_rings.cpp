// A ring field's mask is made once per geometry, ring by ring along each row; drawing a row then
// takes two square roots per change of opacity, and blends only the pixels the mask sets.
#include "platform/canvas/canvas_rings.h"

#include <algorithm>

#include "platform/canvas/canvas_shapes.h"
#include "platform/canvas/canvas_spans.h"

namespace canvas_detail {
namespace {

// The largest |dx| with dx^2 + dy^2 <= radius^2, or -1 when the row misses the disc.
std::int64_t half_chord(std::int64_t radius, std::int64_t dy) {
    const std::int64_t rest = radius * radius - dy * dy;
    return rest < 0 ? -1 : isqrt(rest);
}

// The pixels x of the row with inner < |x - cx| <= outer (inner -1: every |x - cx| <= outer),
// as at most two ranges, cut to `columns`; visit(range) for each non-empty one.
template <class Visit>
void for_each_annulus_range(std::int64_t cx, std::int64_t inner, std::int64_t outer,
                            PixelRange columns, Visit visit) {
    const auto cut = [&](std::int64_t first, std::int64_t last) {
        const std::int64_t begin = std::max<std::int64_t>(first, columns.begin);
        const std::int64_t end = std::min<std::int64_t>(last + 1, columns.end);
        if (begin < end) {
            visit(PixelRange{static_cast<int>(begin), static_cast<int>(end)});
        }
    };
    if (outer < 0) {
        return;
    }
    if (inner < 0) {
        cut(cx - outer, cx + outer);
        return;
    }
    cut(cx - outer, cx - inner - 1);
    cut(cx + inner + 1, cx + outer);
}

// Sets bits [range.begin, range.end) of a row's mask.
void set_bits(std::uint8_t* row, PixelRange range) {
    int x = range.begin;
    for (; x < range.end && x % 8 != 0; ++x) {
        row[x / 8] |= static_cast<std::uint8_t>(1u << (x % 8));
    }
    const int whole_bytes_end = range.end / 8 * 8;
    if (x < whole_bytes_end) {
        std::fill(row + x / 8, row + whole_bytes_end / 8, std::uint8_t{0xFF});
        x = whole_bytes_end;
    }
    for (; x < range.end; ++x) {
        row[x / 8] |= static_cast<std::uint8_t>(1u << (x % 8));
    }
}

// The smallest s >= 0 with s * s >= v.
std::int64_t ceil_sqrt(std::int64_t v) {
    const std::int64_t root = isqrt(v);
    return root * root < v ? root + 1 : root;
}

}  // namespace

std::shared_ptr<const RingMask> make_ring_mask(RingGeometry geometry, int frame_width,
                                               int frame_height) {
    auto mask = std::make_shared<RingMask>();
    mask->geometry = geometry;
    mask->frame_width = frame_width;
    mask->frame_height = frame_height;
    if (frame_width <= 0 || frame_height <= 0) {
        return mask;
    }
    // A kernel reads four bytes from the byte of any pixel of the row.
    mask->row_bytes = static_cast<std::size_t>(frame_width) / 8 + 4;
    mask->on_ring.assign(mask->row_bytes * frame_height, 0);
    const std::int64_t cx = geometry.cx;
    const std::int64_t spacing = geometry.spacing;
    const std::int64_t width = geometry.width;
    // The row's pixels lie between these horizontal distances from the centre.
    const std::int64_t near_dx = std::clamp<std::int64_t>(cx, 0, frame_width - 1) - cx;
    const std::int64_t far_dx = std::max<std::int64_t>(cx, frame_width - 1 - cx);
    for (int y = 0; y < frame_height; ++y) {
        const std::int64_t dy = y - geometry.cy;
        const std::int64_t near = near_dx * near_dx + dy * dy;
        const std::int64_t far = far_dx * far_dx + dy * dy;
        std::uint8_t* row = mask->on_ring.data() + static_cast<std::size_t>(y) * mask->row_bytes;
        // Ring k reaches the row when its outer radius reaches the nearest pixel and its inner
        // one stays inside the farthest.
        for (std::int64_t k = std::max<std::int64_t>(1, (ceil_sqrt(near) + spacing - 1) / spacing);
             (k * spacing - width) * (k * spacing - width) < far; ++k) {
            for_each_annulus_range(cx, half_chord(k * spacing - width, dy),
                                   half_chord(k * spacing, dy), PixelRange{0, frame_width},
                                   [row](PixelRange range) { set_bits(row, range); });
        }
    }
    return mask;
}

int reaching_rings(const RingMask& mask) {
    const RingGeometry& geometry = mask.geometry;
    const auto farthest = [](std::int64_t centre, int size) {
        return std::max<std::int64_t>(std::abs(centre), std::abs(size - 1 - centre));
    };
    const std::int64_t dx = farthest(geometry.cx, mask.frame_width);
    const std::int64_t dy = farthest(geometry.cy, mask.frame_height);
    // Ring k's inner edge, k·s - w, is at least (k - 1)·s.
    return static_cast<int>(ceil_sqrt(dx * dx + dy * dy) / geometry.spacing + 2);
}

std::vector<RingLevel> ring_levels(std::span<const std::uint8_t> alphas) {
    std::vector<RingLevel> levels;
    for (std::size_t k = 1; k < alphas.size(); ++k) {
        const int ring = static_cast<int>(k);
        if (!levels.empty() && levels.back().end_ring == ring && levels.back().alpha == alphas[k]) {
            ++levels.back().end_ring;
        } else if (alphas[k] != 0) {
            levels.push_back(RingLevel{ring, ring + 1, alphas[k]});
        }
    }
    return levels;
}

PixelRange ring_rows(const RingGeometry& geometry, int end_ring, PixelRange rows) {
    const std::int64_t reach = std::int64_t{end_ring - 1} * geometry.spacing;
    return PixelRange{static_cast<int>(std::max<std::int64_t>(rows.begin, geometry.cy - reach)),
                      static_cast<int>(std::min<std::int64_t>(rows.end, geometry.cy + reach + 1))};
}

void draw_ring_row(const RingMask& mask, std::span<const RingLevel> levels, Rgb color,
                   PixelRange columns, int row, std::uint32_t* row_pixels) {
    const RingGeometry& geometry = mask.geometry;
    const std::int64_t dy = row - geometry.cy;
    const std::uint8_t* on_ring = mask.row_bits(row);
    // Rings [first, end) are the ring pixels with ((first - 1) s)^2 < d^2 <= ((end - 1) s)^2:
    // ring k lies within (ks - w, ks], and w <= s.
    for (const RingLevel& level : levels) {
        const Rgba ring_color(color, level.alpha);
        for_each_annulus_range(
            geometry.cx, half_chord(std::int64_t{level.first_ring - 1} * geometry.spacing, dy),
            half_chord(std::int64_t{level.end_ring - 1} * geometry.spacing, dy), columns,
            [&](PixelRange range) {
                blend_masked_span(row_pixels + range.begin, on_ring, range.begin,
                                  range.end - range.begin, ring_color);
            });
    }
}

}  // namespace canvas_detail
