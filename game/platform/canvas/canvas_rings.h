// Ring fields: hundreds of concentric circle outlines of one colour on one layer (the beat
// pulse), drawn a row at a time from a mask of the pixels that lie on a ring and the few radii
// where the rings' opacity changes. Internal to the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/canvas/canvas.h"

namespace canvas_detail {

// Where the rings of a field lie: ring k >= 1 covers the pixels at distances in
// (k * spacing - width, k * spacing] from the pixel centre (cx, cy).
struct RingGeometry {
    int cx = 0, cy = 0;
    int spacing = 1;
    int width = 1;
    friend bool operator==(const RingGeometry&, const RingGeometry&) = default;
};

// Which pixels of a width x height frame lie on a ring of the geometry: a bit a pixel, lowest bit
// first, so a whole window's mask (115 KB at 1280 x 720) stays in cache while the rings are
// blended. Each row's bits start on a byte and are followed by zero bytes enough for a kernel to
// read four bytes from any pixel's byte.
struct RingMask {
    RingGeometry geometry;
    int frame_width = 0;
    int frame_height = 0;
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> on_ring;

    const std::uint8_t* row_bits(int row) const {
        return on_ring.data() + static_cast<std::size_t>(row) * row_bytes;
    }
};

// Every ring that crosses the frame is in the mask; a centre so far off that none does leaves it
// clear. 1 <= width <= spacing <= 2^20, and the centre within 2^20 px of the origin.
std::shared_ptr<const RingMask> make_ring_mask(RingGeometry geometry, int frame_width,
                                               int frame_height);

// The rings [1, end) that may reach the mask's frame: from ring `end` on, a ring's inner edge
// lies beyond the frame's farthest corner.
int reaching_rings(const RingMask& mask);

// Rings [first_ring, end_ring) of a field, all of one opacity.
struct RingLevel {
    int first_ring = 0, end_ring = 0;
    std::uint8_t alpha = 0;
};

// The opacities of rings 1, 2, ... (alphas[0] belongs to the empty ring of radius 0) as runs of
// equal opacity, clear runs left out.
std::vector<RingLevel> ring_levels(std::span<const std::uint8_t> alphas);

// Half-open ranges of pixel rows or columns.
struct PixelRange {
    int begin = 0, end = 0;
};

// The rows that rings [1, end_ring) can touch, within `rows`.
PixelRange ring_rows(const RingGeometry& geometry, int end_ring, PixelRange rows);

// Blends the levels' rings onto one row of the frame, inside `columns`.
void draw_ring_row(const RingMask& mask, std::span<const RingLevel> levels, Rgb color,
                   PixelRange columns, int row, std::uint32_t* row_pixels);

}  // namespace canvas_detail
