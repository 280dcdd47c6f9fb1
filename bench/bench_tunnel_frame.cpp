// One play frame's worth of tunnel drawing at 1280 x 720: 200 translucent stars, 80 ring
// layers (a filled 32-gon replaced by its outline) and 632 translucent spokes; once per kernel
// copy and number of drawing threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "canvas_variants.h"
#include "constants.h"
#include "platform/canvas/canvas.h"

namespace {

constexpr int RING_POINTS = 32;
// Added to every layer's depth, so the farthest ring lies beyond TUNNEL_DEPTH.
constexpr double PHASE = 12.5;
constexpr double TWIST = 1.0;

struct Star {
    PointF center;
    double radius;
    Rgba color;
};

struct Ring {
    std::array<PointF, RING_POINTS> points;
    int alpha;
    double width;
};

// The fixed seed gives every variant the same stars. Braced initialisers are evaluated left to
// right, so the draws always come in the order x, y, radius, alpha.
std::vector<Star> make_stars() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, WINDOW_WIDTH), y(0, WINDOW_HEIGHT);
    std::uniform_real_distribution<double> radius(0.2, 2.0);
    std::uniform_int_distribution<int> alpha(40, 255);
    std::vector<Star> stars;
    for (int i = 0; i < 200; ++i) {
        stars.push_back({{std::trunc(x(rng)), std::trunc(y(rng))},
                         radius(rng),
                         Rgba(0, 255, 255, static_cast<std::uint8_t>(alpha(rng)))});
    }
    return stars;
}

// Rings run from farthest to nearest, the order in which they are painted over each other. Since i
// stays below TUNNEL_SEGMENTS, z stays positive and the division is sound.
std::vector<Ring> make_rings() {
    std::vector<Ring> rings;
    for (int i = 0; i < TUNNEL_SEGMENTS; ++i) {
        const double z = TUNNEL_DEPTH * (1.0 - double(i) / TUNNEL_SEGMENTS) + PHASE;
        const double p = 200.0 / z;
        const double radius = TUNNEL_WIDTH * p;
        // Each layer turns 0.1 radian further than the one before, so spokes between equal vertex
        // indices slant.
        const double tau = TWIST * i * 0.1;
        const double d = z / TUNNEL_DEPTH;
        Ring ring;
        for (int k = 0; k < RING_POINTS; ++k) {
            const double angle = 2 * M_PI * k / RING_POINTS + tau;
            // Centred on a 1280 x 720 picture and flattened: a radius of 100 reaches 100 pixels
            // sideways but 60 up and down.
            ring.points[k] = {640 + std::cos(angle) * radius, 360 + std::sin(angle) * radius * 0.6};
        }
        // For i = 0, d is just above 1 and 1 - d is negative; the lower bounds then give alpha 20
        // and width 1.
        ring.alpha = static_cast<int>(std::trunc(std::max(20.0, std::min(200.0, 200 * (1 - d)))));
        ring.width = std::max(1.0, std::trunc(3 * (1 - d)));
        rings.push_back(ring);
    }
    return rings;
}

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // True only when the line begins with the key. The first match is enough, as the file
        // repeats it for each logical CPU.
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

void draw_tunnel_frame(Canvas& canvas, const std::vector<Star>& stars,
                       const std::vector<Ring>& rings) {
    const Rgb band = FREQ_COLORS[1];
    canvas.fill(SPACE_BLACK);
    for (const Star& star : stars) {
        canvas.fill_circle(star.center, star.radius, star.color);
    }
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const Ring& ring = rings[i];
        canvas.begin_layer();
        canvas.fill_polygon(ring.points, Rgba(band, static_cast<std::uint8_t>(ring.alpha / 3)));
        canvas.polygon_outline(ring.points, ring.width,
                               Rgba(band, static_cast<std::uint8_t>(ring.alpha)));
        canvas.end_layer();
        // The last ring has no successor to join, so 80 rings give 79 gaps of 8 spokes, 632 in
        // all.
        if (i + 1 == rings.size()) {
            break;
        }
        for (int j = 0; j < RING_POINTS; j += 4) {
            canvas.line(ring.points[j], rings[i + 1].points[j], ring.width,
                        Rgba(band, static_cast<std::uint8_t>(ring.alpha / 2)));
        }
    }
}

// Scene and canvas are built before the loop, so only drawing is timed.
void BM_TunnelFrame(benchmark::State& state) {
    const std::vector<Star> stars = make_stars();
    const std::vector<Ring> rings = make_rings();
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    for (auto _ : state) {
        draw_tunnel_frame(canvas, stars, rings);
        benchmark::DoNotOptimize(canvas.pixels());
        benchmark::ClobberMemory();
    }
    // Items are pixels, 921,600 a frame.
    state.SetItemsProcessed(state.iterations() * WINDOW_WIDTH * WINDOW_HEIGHT);
}
// The initialiser runs for its side effect, registering the variants before main starts.
const bool tunnel_registered = [] {
    bench_canvas::register_variants("BM_TunnelFrame", BM_TunnelFrame, 0.5);
    return true;
}();

// Printed once in the context block, before any result.
const bool cpu_context_added = [] {
    benchmark::AddCustomContext("cpu_model", cpu_model());
    return true;
}();

}  // namespace
