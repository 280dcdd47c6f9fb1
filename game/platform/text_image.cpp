// The outline and ink box of rendered texts.
#include "platform/text_image.h"

#include <algorithm>
#include <vector>

namespace {

std::uint8_t alpha_of(std::uint32_t pixel) {
    return static_cast<std::uint8_t>(pixel >> 24);
}

// Alpha of each pixel of the grown image: the strongest glyph alpha within the disc. One pass
// over the glyph rows per offset, so the inner loop is a plain running maximum.
std::vector<std::uint8_t> ring_alpha(const Image& glyphs, int radius, int width, int height) {
    // Pixels that no offset reaches keep alpha 0. Width and height must be the glyph image's plus
    // twice the radius, as the writes below are not bounds-checked.
    std::vector<std::uint8_t> ring(static_cast<std::size_t>(width) * height, 0);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            // The extra 1 fills out small discs: radius 1 keeps its corners (1 + 1 <= 2), while
            // radius 2 takes (2, 1) with 5 <= 5 but drops (2, 2) with 8.
            if (dx * dx + dy * dy > radius * radius + 1) {
                continue;
            }
            for (int y = 0; y < glyphs.height; ++y) {
                const std::uint32_t* in =
                    glyphs.pixels.data() + static_cast<std::size_t>(y) * glyphs.width;
                // With dy from -radius to radius, the target row runs from 0 to the grown height -
                // 1; columns work the same way.
                std::uint8_t* out =
                    ring.data() + static_cast<std::size_t>(y + radius + dy) * width + radius + dx;
                for (int x = 0; x < glyphs.width; ++x) {
                    // A maximum, not a sum: alphas 100 and 200 in reach give 200, whatever the
                    // order of the offsets.
                    out[x] = std::max(out[x], alpha_of(in[x]));
                }
            }
        }
    }
    return ring;
}

}  // namespace

Image outlined_image(const Image& glyphs, int radius, Rgb dark) {
    Image out;
    out.width = glyphs.width + 2 * radius;
    out.height = glyphs.height + 2 * radius;
    const std::vector<std::uint8_t> ring = ring_alpha(glyphs, radius, out.width, out.height);
    // Pixels skipped in the loop below stay fully transparent.
    out.pixels.assign(ring.size(), 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * out.width + x;
            const int gx = x - radius;
            const int gy = y - radius;
            const bool on_glyphs = gx >= 0 && gy >= 0 && gx < glyphs.width && gy < glyphs.height;
            // In the margin the glyph counts as transparent, so a is 0 and only the ring
            // contributes.
            const std::uint32_t glyph =
                on_glyphs ? glyphs.pixels[static_cast<std::size_t>(gy) * glyphs.width + gx] : 0;
            const int a = alpha_of(glyph);
            // For a = 128 on a ring of 255, under is 255 * 127 = 32385 and alpha is 32640 + 32385
            // = 65025, which scales back to 255: fully opaque.
            const int under = ring[at] * (255 - a);  // ring alpha the glyph leaves showing, x 255
            const int alpha = a * 255 + under;       // source-over alpha, x 255
            // Also keeps the division in `channel` from dividing by zero.
            if (alpha == 0) {
                continue;
            }
            // Straight colour: glyph and ring weighted by the alpha each contributes.
            const auto channel = [&](int shift, std::uint8_t ring_c) {
                const int g = static_cast<int>((glyph >> shift) & 0xFF);
                // Adding half the divisor rounds to nearest. A glyph channel of 255 over a ring
                // channel of 0, with the alphas above, gives 128.
                return static_cast<std::uint32_t>((g * a * 255 + ring_c * under + alpha / 2) /
                                                  alpha);
            };
            out.pixels[at] = (static_cast<std::uint32_t>((alpha + 127) / 255) << 24) |
                             (channel(16, dark.r) << 16) | (channel(8, dark.g) << 8) |
                             channel(0, dark.b);
        }
    }
    return out;
}

// The box starts inside out and each inked pixel widens it; x1 and y1 lie one past the last such
// pixel, so a lone pixel at (3, 5) gives a 1 x 1 box.
IRect ink_box(const Image& image) {
    int x0 = image.width;
    int y0 = image.height;
    int x1 = 0;
    int y1 = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (alpha_of(image.pixels[static_cast<std::size_t>(y) * image.width + x]) != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    // Without an inked pixel x1 is still 0 and cannot exceed x0.
    return x1 > x0 ? IRect{x0, y0, x1 - x0, y1 - y0} : IRect{};
}
