// TunnelRenderer: the beat pulse rings and the score display.
#include <algorithm>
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

// Up to ~300 rings spanning the whole window: as one ring field they cost about one pass over
// the window, where as separate outlines they cost far more.
void TunnelRenderer::draw_beat_pulse(Canvas& surface) const {
    const std::vector<BeatRing> rings = beat_rings(std::max(surface.width(), surface.height()));
    if (rings.empty() || rings.back().radius <= 0) {
        return;  // nothing, or only the empty ring of radius 0
    }
    // The rings are 4 px apart from radius 0 on, so ring k has radius 4k.
    std::vector<std::uint8_t> alphas(rings.size());
    for (std::size_t k = 0; k < rings.size(); ++k) {
        alphas[k] = pixel::to_byte(rings[k].alpha);
    }
    surface.ring_field(pixel::floor_div(surface.width(), 2), pixel::floor_div(surface.height(), 2),
                       RING_SPACING, RING_WIDTH, FREQ_COLORS[active_band], alphas);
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
