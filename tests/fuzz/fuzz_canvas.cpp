// Canvas from arbitrary primitive lists: coordinates that are NaN, infinite, huge or negative,
// sizes and widths of any sign, clip rectangles anywhere, unbalanced layers, blits of images
// partly or wholly off the frame and ring fields of any geometry. Besides the sanitizers' findings,
// the frame must stay opaque.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "platform/canvas/canvas.h"

namespace {

// Alpha comes from the input like the other channels, so translucent and fully transparent colours
// reach the primitives too.
Rgba read_color(FuzzInput& in) {
    return Rgba(in.byte(), in.byte(), in.byte(), in.byte());
}

// Nothing is clamped or ordered here, so the last two values may be zero or negative. Braces
// evaluate left to right, which fixes the order the values are taken from the input.
IRect read_rect(FuzzInput& in) {
    return IRect{in.integer(), in.integer(), in.integer(), in.integer()};
}

PointF read_point(FuzzInput& in) {
    return PointF{in.real(), in.real()};
}

// Gives 0 to 12 points, so empty, one-point and two-point lists reach the polygon calls as well.
std::vector<PointF> read_points(FuzzInput& in) {
    std::vector<PointF> points(in.index(13));
    for (PointF& p : points) {
        p = read_point(in);
    }
    return points;
}

// Each side is 0 to 23, so an image may have no pixels at all. The pixel vector is sized to width
// times height, 23 x 23 = 529 at most, and pixels past the end of the input are zero.
Image read_image(FuzzInput& in) {
    Image image;
    image.width = static_cast<int>(in.index(24));
    image.height = static_cast<int>(in.index(24));
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::uint32_t& p : image.pixels) {
        p = in.raw<std::uint32_t>();
    }
    return image;
}

// One byte picks the operation by its remainder, so 20 gives 20 % 15 = 5, a filled polygon; 14 is
// left to the default case. The operands are then read from the same input.
void draw_one(Canvas& canvas, FuzzInput& in) {
    switch (in.byte() % 15) {
        case 0:
            canvas.fill(Rgb{in.byte(), in.byte(), in.byte()});
            break;
        case 1:
            canvas.set_clip(read_rect(in));
            break;
        case 2:
            canvas.clear_clip();
            break;
        case 3:
            // Layers are not paired here: a begin may follow a begin, and an end may come with no
            // layer open.
            canvas.begin_layer();
            break;
        case 4:
            canvas.end_layer();
            break;
        case 5: {
            // Held in a local because the order of evaluating call arguments is unspecified; this
            // way the points are read before the colour.
            const auto points = read_points(in);
            canvas.fill_polygon(points, read_color(in));
            break;
        }
        case 6: {
            const auto points = read_points(in);
            const double width = in.real();
            canvas.polygon_outline(points, width, read_color(in));
            break;
        }
        case 7: {
            const PointF from = read_point(in);
            const PointF to = read_point(in);
            const double width = in.real();
            canvas.line(from, to, width, read_color(in));
            break;
        }
        case 8: {
            const PointF center = read_point(in);
            const double radius = in.real();
            canvas.fill_circle(center, radius, read_color(in));
            break;
        }
        case 9: {
            const PointF center = read_point(in);
            const double radius = in.real();
            const double width = in.real();
            canvas.circle_outline(center, radius, width, read_color(in));
            break;
        }
        case 10: {
            const IRect rect = read_rect(in);
            const Rgba color = read_color(in);
            canvas.fill_rect(rect, color, in.integer());
            break;
        }
        case 11: {
            const IRect rect = read_rect(in);
            const int width = in.integer();
            const Rgba color = read_color(in);
            canvas.rect_outline(rect, width, color, in.integer());
            break;
        }
        case 12: {
            const Image image = read_image(in);
            const int x = in.integer();
            const int y = in.integer();
            canvas.blit(image, x, y, in.byte());
            break;
        }
        case 13: {
            const int cx = in.integer();
            const int cy = in.integer();
            const int spacing = in.integer();
            const int width = in.integer();
            const Rgb color{in.byte(), in.byte(), in.byte()};
            // 0 to 399 entries, chosen independently of spacing and width, so the list need not
            // match the ring geometry.
            std::vector<std::uint8_t> alphas(in.index(400));
            for (std::uint8_t& alpha : alphas) {
                alpha = in.byte();
            }
            canvas.ring_field(cx, cy, spacing, width, color, alphas);
            break;
        }
        // The result is discarded; the read itself is the test, with coordinates that may lie off
        // the frame.
        default:
            (void)canvas.pixel(in.integer(), in.integer());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // A small frame keeps each run short; the size still varies so edges meet every primitive.
    Canvas canvas(1 + static_cast<int>(in.byte() % 160), 1 + static_cast<int>(in.byte() % 120));
    // Stops once the input is used up, since further zero bytes would only repeat a black fill. A
    // step that runs out midway still completes with zeros.
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        draw_one(canvas, in);
    }
    // The loop can stop with a layer open, so one is ended before the frame is checked.
    canvas.end_layer();
    const std::size_t count = static_cast<std::size_t>(canvas.width()) * canvas.height();
    for (std::size_t i = 0; i < count; ++i) {
        // Alpha is the top byte: 0xFF102030 passes, 0x80102030 aborts, which the fuzzer records as
        // a crash.
        if ((canvas.pixels()[i] >> 24) != 0xFF) {
            std::fprintf(stderr, "pixel %zu is not opaque: %08x\n", i, canvas.pixels()[i]);
            std::abort();
        }
    }
    return 0;
}
