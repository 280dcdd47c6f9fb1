// The kernels work on 8 pixels at a time as 16 lanes of 16 bits: each pixel 0xAARRGGBB is the
// lanes (GG BB) and (AA RR), so masking gives blue and red, shifting gives green and alpha, and
// a channel times 255 still fits a lane. GCC's vector extensions map this onto AVX2 (or SSE2
// in the default clone) whatever the optimisation level; a tail shorter than 8 pixels is
// blended one pixel at a time with the same formula.
#include "platform/canvas_spans.h"

#include <algorithm>
#include <cstring>

// The lane helpers are always inlined into the kernels, so their vector ABI never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace canvas_detail {
namespace {

constexpr int LANE_PIXELS = 8;
using Lanes = std::uint16_t __attribute__((vector_size(LANE_PIXELS * sizeof(std::uint32_t))));

constexpr std::uint32_t OPAQUE = 0xFF000000;

// round(x / 255) per lane, for lanes up to 65025.
inline Lanes div255_lanes(Lanes x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline Lanes load(const std::uint32_t* pixels) {
    Lanes lanes;
    std::memcpy(&lanes, pixels, sizeof(lanes));
    return lanes;
}

inline void store(std::uint32_t* pixels, Lanes lanes) {
    std::memcpy(pixels, &lanes, sizeof(lanes));
}

// Source-over of 8 pixels: `source_low` holds premultiplied blue and red, `source_high`
// premultiplied green and alpha, lane for lane.
inline Lanes blend_lanes(Lanes dst, Lanes source_low, Lanes source_high, Lanes inverse) {
    const Lanes low = div255_lanes((dst & 0xFF) * inverse + source_low);
    const Lanes high = div255_lanes((dst >> 8) * inverse + source_high);
    return low | (high << 8);
}

// The same blend for one pixel, for tails shorter than a lane group: red and blue share one
// 32-bit word as two 16-bit fields, green and alpha another.
inline std::uint32_t div255_pair(std::uint32_t x) {
    x += 0x00800080;
    return ((x + ((x >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
}

inline std::uint32_t blend_pixel(std::uint32_t dst, std::uint32_t source_rb,
                                 std::uint32_t source_ag, std::uint32_t inverse) {
    const std::uint32_t rb = div255_pair((dst & 0x00FF00FF) * inverse + source_rb);
    const std::uint32_t ag = div255_pair(((dst >> 8) & 0x00FF00FF) * inverse + source_ag);
    return rb | ag << 8;
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void blend_span(std::uint32_t* dst, int count,
                                                                  Rgba color) {
    if (count <= 0 || color.a == 0) {
        return;
    }
    const std::uint16_t alpha = color.a;
    if (alpha == 255) {
        std::fill(dst, dst + count,
                  OPAQUE | std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b);
        return;
    }
    Lanes source_low;
    Lanes source_high;
    for (int lane = 0; lane < 2 * LANE_PIXELS; lane += 2) {
        source_low[lane] = color.b * alpha;
        source_low[lane + 1] = color.r * alpha;
        source_high[lane] = color.g * alpha;
        source_high[lane + 1] = 255 * alpha;
    }
    const Lanes inverse = Lanes{} + static_cast<std::uint16_t>(255 - alpha);
    int i = 0;
    for (; i + LANE_PIXELS <= count; i += LANE_PIXELS) {
        store(dst + i, blend_lanes(load(dst + i), source_low, source_high, inverse));
    }
    const std::uint32_t source_rb = std::uint32_t{source_low[1]} << 16 | source_low[0];
    const std::uint32_t source_ag = std::uint32_t{source_high[1]} << 16 | source_high[0];
    for (; i < count; ++i) {
        dst[i] = blend_pixel(dst[i], source_rb, source_ag, 255 - alpha);
    }
}

__attribute__((target_clones("avx2", "default"))) void blend_image_row(std::uint32_t* dst,
                                                                       const std::uint32_t* src,
                                                                       int count,
                                                                       std::uint8_t opacity) {
    if (count <= 0 || opacity == 0) {
        return;
    }
    int i = 0;
    for (; i + LANE_PIXELS <= count; i += LANE_PIXELS) {
        const Lanes image = load(src + i);
        // Each pixel's alpha, scaled by the opacity, in both of its lanes.
        Lanes alpha = div255_lanes((image >> 8) * opacity);
        Lanes high = image >> 8;
        for (int lane = 0; lane < 2 * LANE_PIXELS; lane += 2) {
            alpha[lane] = alpha[lane + 1];
            high[lane + 1] = 255;  // the frame is opaque: its alpha blends 255 with 255
        }
        store(dst + i,
              blend_lanes(load(dst + i), (image & 0xFF) * alpha, high * alpha, 255 - alpha));
    }
    for (; i < count; ++i) {
        const std::uint32_t image = src[i];
        const std::uint32_t alpha = div255_rounded((image >> 24) * opacity);
        const std::uint32_t source_rb = (image & 0x00FF00FF) * alpha;
        const std::uint32_t source_ag = (0x00FF0000 | ((image >> 8) & 0xFF)) * alpha;
        dst[i] = blend_pixel(dst[i], source_rb, source_ag, 255 - alpha);
    }
}

}  // namespace canvas_detail
