// Both kernels keep red and blue in one 32-bit word (two 16-bit fields) and green in another, so
// one multiply serves two channels and the loops vectorize to 8 pixels per AVX2 register.
#include "platform/canvas_spans.h"

#include <algorithm>

namespace canvas_detail {
namespace {

constexpr std::uint32_t LOW_BYTES = 0x00FF00FF;
constexpr std::uint32_t ROUNDING = 0x00800080;
constexpr std::uint32_t OPAQUE = 0xFF000000;

// Both 16-bit fields of x rounded-divided by 255; each field must stay below 65536 − 255.
inline std::uint32_t div255_pair(std::uint32_t x) {
    x += ROUNDING;
    return ((x + ((x >> 8) & LOW_BYTES)) >> 8) & LOW_BYTES;
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void blend_span(std::uint32_t* dst, int count,
                                                                  Rgba color) {
    if (count <= 0 || color.a == 0) {
        return;
    }
    const std::uint32_t alpha = color.a;
    const std::uint32_t inverse = 255 - alpha;
    if (inverse == 0) {
        const std::uint32_t argb =
            OPAQUE | std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b;
        std::fill(dst, dst + count, argb);
        return;
    }
    const std::uint32_t source_rb = (std::uint32_t{color.r} * alpha) << 16 | color.b * alpha;
    const std::uint32_t source_g = std::uint32_t{color.g} * alpha;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pixel = dst[i];
        const std::uint32_t rb = div255_pair((pixel & LOW_BYTES) * inverse + source_rb);
        const std::uint32_t g = div255_pair(((pixel >> 8) & 0xFF) * inverse + source_g);
        dst[i] = OPAQUE | rb | g << 8;
    }
}

__attribute__((target_clones("avx2", "default"))) void blend_image_row(std::uint32_t* dst,
                                                                       const std::uint32_t* src,
                                                                       int count,
                                                                       std::uint8_t opacity) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t image = src[i];
        const std::uint32_t alpha = div255_rounded((image >> 24) * opacity);
        const std::uint32_t inverse = 255 - alpha;
        const std::uint32_t pixel = dst[i];
        const std::uint32_t rb =
            div255_pair((pixel & LOW_BYTES) * inverse + (image & LOW_BYTES) * alpha);
        const std::uint32_t g =
            div255_pair(((pixel >> 8) & 0xFF) * inverse + ((image >> 8) & 0xFF) * alpha);
        dst[i] = OPAQUE | rb | g << 8;
    }
}

}  // namespace canvas_detail
