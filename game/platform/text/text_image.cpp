// The outline and ink box of rendered texts.
#include "platform/text/text_image.h"

#include <algorithm>
#include <vector>

namespace {

std::uint8_t alpha_of(std::uint32_t pixel) {
    return static_cast<std::uint8_t>(pixel >> 24);
}

// Alpha of each pixel of the grown image: the strongest glyph alpha within the disc of pixels
// with dx^2 + dy^2 <= radius^2 + 1. The glyph alphas are taken out once into a plane with the
// grown image's layout, whose margins of `radius` keep every shift within its row; then one pass
// per offset over the whole plane, a running maximum of bytes that the compiler vectorizes.
std::vector<std::uint8_t> ring_alpha(const Image& glyphs, int radius, int width, int height) {
    const auto size = static_cast<std::ptrdiff_t>(width) * height;
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(size), 0);
    for (int y = 0; y < glyphs.height; ++y) {
        const std::uint32_t* in = glyphs.pixels.data() + static_cast<std::size_t>(y) * glyphs.width;
        std::uint8_t* out = alpha.data() + static_cast<std::size_t>(y + radius) * width + radius;
        for (int x = 0; x < glyphs.width; ++x) {
            out[x] = alpha_of(in[x]);
        }
    }
    std::vector<std::uint8_t> ring(static_cast<std::size_t>(size), 0);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy > radius * radius + 1) {
                continue;
            }
            // ring[p + offset] takes alpha[p], for every p whose target lies in the plane.
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(dy) * width + dx;
            const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, -offset);
            const std::ptrdiff_t last = std::min(size, size - offset);
            const std::uint8_t* from = alpha.data() + first;
            std::uint8_t* to = ring.data() + first + offset;
            for (std::ptrdiff_t i = 0; i < last - first; ++i) {
                to[i] = std::max(to[i], from[i]);
            }
        }
    }
    return ring;
}

// The glyph pixel (straight alpha a > 0) blended over the ring's dark at ring_alpha. Most pixels
// are solid glyph or lie on a solid ring, and those take no division by a varying alpha.
std::uint32_t over(std::uint32_t glyph, int a, int ring_alpha, Rgb dark) {
    if (a == 255) {
        return glyph;
    }
    const int under = ring_alpha * (255 - a);  // ring alpha the glyph leaves showing, x 255
    const int alpha = a * 255 + under;         // source-over alpha, x 255
    if (ring_alpha == 255) {
        // alpha is 255 x 255: the same sums, divided by a constant.
        const auto opaque_channel = [&](int shift, std::uint8_t ring_c) {
            const int g = static_cast<int>((glyph >> shift) & 0xFF);
            return static_cast<std::uint32_t>((g * a * 255 + ring_c * under + 255 * 255 / 2) /
                                              (255 * 255));
        };
        return 0xFF000000u | (opaque_channel(16, dark.r) << 16) | (opaque_channel(8, dark.g) << 8) |
               opaque_channel(0, dark.b);
    }
    const auto channel = [&](int shift, std::uint8_t ring_c) {
        const int g = static_cast<int>((glyph >> shift) & 0xFF);
        return static_cast<std::uint32_t>((g * a * 255 + ring_c * under + alpha / 2) / alpha);
    };
    return (static_cast<std::uint32_t>((alpha + 127) / 255) << 24) | (channel(16, dark.r) << 16) |
           (channel(8, dark.g) << 8) | channel(0, dark.b);
}

}  // namespace

Image outlined_image(const Image& glyphs, int radius, Rgb dark) {
    Image out;
    out.width = glyphs.width + 2 * radius;
    out.height = glyphs.height + 2 * radius;
    const std::vector<std::uint8_t> ring = ring_alpha(glyphs, radius, out.width, out.height);
    const std::uint32_t dark_rgb =
        (std::uint32_t{dark.r} << 16) | (std::uint32_t{dark.g} << 8) | std::uint32_t{dark.b};
    // Outside the glyph image only the ring shows.
    out.pixels.resize(ring.size());
    for (std::size_t at = 0; at < ring.size(); ++at) {
        out.pixels[at] = (std::uint32_t{ring[at]} << 24) | dark_rgb;
    }
    for (int gy = 0; gy < glyphs.height; ++gy) {
        const std::uint32_t* in =
            glyphs.pixels.data() + static_cast<std::size_t>(gy) * glyphs.width;
        const std::size_t row = static_cast<std::size_t>(gy + radius) * out.width + radius;
        for (int gx = 0; gx < glyphs.width; ++gx) {
            const std::uint32_t glyph = in[gx];
            const int a = alpha_of(glyph);
            if (a != 0) {
                out.pixels[row + gx] = over(glyph, a, ring[row + gx], dark);
            }
        }
    }
    return out;
}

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
    return x1 > x0 ? IRect{x0, y0, x1 - x0, y1 - y0} : IRect{};
}
