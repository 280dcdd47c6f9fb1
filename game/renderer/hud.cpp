// TunnelRenderer: the beat pulse rings and the score display.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/canvas/pixel.h"
#include "platform/text/text.h"
#include "renderer/renderer.h"

namespace {

constexpr int LARGE_TEXT = 36;
constexpr int SMALL_TEXT = 24;
constexpr int TINY_TEXT = 18;
constexpr int RING_SPACING = 4;
constexpr int RING_WIDTH = 2;
constexpr std::string_view CONTROLS_HINT = "Arrow Keys / WASD to move | ESC to pause";

// The smallest s with s * s >= value.
std::int64_t ceil_sqrt(std::int64_t value) {
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root < value) {
        ++root;
    }
    while (root > 0 && (root - 1) * (root - 1) >= value) {
        --root;
    }
    return root;
}

// The ring (radius 4k, RING_WIDTH wide) that covers a pixel at squared distance d2 from the
// centre, by the canvas's outline rule r - w < distance <= r, in exact integers; 0 for none.
std::uint16_t ring_covering(std::int64_t d2) {
    const std::int64_t k = (ceil_sqrt(d2) + RING_SPACING - 1) / RING_SPACING;
    const std::int64_t radius = k * RING_SPACING;
    const std::int64_t inner = radius - RING_WIDTH;
    return radius > 0 && d2 > inner * inner ? static_cast<std::uint16_t>(k) : 0;
}

}  // namespace

std::vector<BeatRing> TunnelRenderer::beat_rings(int max_radius) const {
    std::vector<BeatRing> rings;
    if (beat_brightness < 0.05) {
        return rings;
    }
    const int peak = pixel::trunc(beat_brightness * 30);
    for (int r = 0; r < max_radius; r += RING_SPACING) {
        const double a = peak * (1 - static_cast<double>(r) / max_radius) * 0.5;
        if (a < 1) {
            break;
        }
        rings.push_back({r, pixel::trunc(a)});
    }
    return rings;
}

void TunnelRenderer::prepare_beat_pulse_image(int width, int height, int peak,
                                              const std::vector<BeatRing>& rings) const {
    BeatPulseImage& cache = beat_pulse_image_;
    const Rgb color = FREQ_COLORS[active_band];
    const int cx = pixel::floor_div(width, 2);
    const int cy = pixel::floor_div(height, 2);
    const bool resized = cache.width != width || cache.height != height;
    if (resized) {
        cache.width = width;
        cache.height = height;
        cache.ring_of_pixel.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::int64_t dx = x - cx;
                const std::int64_t dy = y - cy;
                cache.ring_of_pixel[static_cast<std::size_t>(y) * width + x] =
                    ring_covering(dx * dx + dy * dy);
            }
        }
    }
    if (!resized && cache.peak == peak && cache.color == color) {
        return;
    }
    cache.peak = peak;
    cache.color = color;

    std::vector<std::uint32_t> pixel_of_ring(rings.back().radius / RING_SPACING + 1, 0);
    const std::uint32_t rgb =
        (std::uint32_t{color.r} << 16) | (std::uint32_t{color.g} << 8) | std::uint32_t{color.b};
    for (const BeatRing& ring : rings) {
        if (ring.radius > 0) {
            const auto alpha = static_cast<std::uint32_t>(std::clamp(ring.alpha, 0, 255));
            pixel_of_ring[ring.radius / RING_SPACING] = (alpha << 24) | rgb;
        }
    }

    // Only the square around the outermost ring can hold ring pixels.
    const int reach = rings.back().radius;
    const int left = std::max(0, cx - reach);
    const int top = std::max(0, cy - reach);
    const int right = std::min(width, cx + reach + 1);
    const int bottom = std::min(height, cy + reach + 1);
    cache.x = left;
    cache.y = top;
    cache.image.width = std::max(0, right - left);
    cache.image.height = std::max(0, bottom - top);
    cache.image.pixels.resize(static_cast<std::size_t>(cache.image.width) * cache.image.height);
    const std::size_t rings_known = pixel_of_ring.size();
    for (int y = top; y < bottom; ++y) {
        const std::uint16_t* rings_of_row =
            cache.ring_of_pixel.data() + static_cast<std::size_t>(y) * width;
        std::uint32_t* out =
            cache.image.pixels.data() + static_cast<std::size_t>(y - top) * cache.image.width;
        for (int x = left; x < right; ++x) {
            const std::uint16_t k = rings_of_row[x];
            out[x - left] = k < rings_known ? pixel_of_ring[k] : 0;
        }
    }
}

void TunnelRenderer::draw_beat_pulse(Canvas& surface) const {
    const std::vector<BeatRing> rings = beat_rings(std::max(surface.width(), surface.height()));
    if (rings.empty() || rings.back().radius <= 0) {
        return;  // nothing, or only the empty ring of radius 0
    }
    prepare_beat_pulse_image(surface.width(), surface.height(), pixel::trunc(beat_brightness * 30),
                             rings);
    surface.blit(beat_pulse_image_.image, beat_pulse_image_.x, beat_pulse_image_.y);
}

// Every text has the dark outline: the tunnel behind it can be as bright as the text itself.
void TunnelRenderer::draw_score_display(Canvas& surface, int score, int combo,
                                        std::string_view band_name) const {
    TextRenderer& text = TextRenderer::shared();
    const int width = surface.width();
    text.draw(surface, "SCORE: " + std::to_string(score), LARGE_TEXT, outlined(WHITE), 20, 20);
    text.draw(surface, band_name, SMALL_TEXT, outlined(FREQ_COLORS[active_band]), 20, 60);
    if (combo > 0) {
        const std::string combo_text = "COMBO x" + std::to_string(combo);
        const TextSize size = text.measure(combo_text, LARGE_TEXT);
        text.draw(surface, combo_text, LARGE_TEXT, outlined(NEON_YELLOW), width - size.w - 20, 20);
    }
    const TextSize hint = text.measure(CONTROLS_HINT, TINY_TEXT);
    text.draw(surface, CONTROLS_HINT, TINY_TEXT, outlined(DIM_WHITE),
              pixel::floor_div(width, 2) - pixel::floor_div(hint.w, 2), 10);
}
