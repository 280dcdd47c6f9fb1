// The fast canvas against the slow full-layer reference on seeded random scenes: every
// primitive, layers, clips, alpha 0 and 255, shapes partly or wholly off the frame, degenerate
// shapes and outlines wider than their shape. Pixels must match exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "support/canvas_reference.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One drawing call kept as data, so that the same call can be replayed on both canvases and
// printed on failure. Which fields count depends on the kind, and some are reused: a blit takes
// its position from rect and its opacity from color.a.
struct Op {
    // The order matters in two places: describe() uses the value as an index into its names, and
    // SceneMaker::op() draws a number from 0 to 13, which leaves out ring_field at 14.
    enum Kind {
        fill,
        set_clip,
        clear_clip,
        begin_layer,
        end_layer,
        fill_polygon,
        polygon_outline,
        line,
        fill_circle,
        circle_outline,
        fill_rect,
        rect_outline,
        blit,
        read_pixel,  // makes the canvas draw what it has queued so far
        ring_field,
    } kind = fill;
    Rgba color;
    std::vector<PointF> points;
    double width = 0;
    double radius = 0;
    IRect rect;
    int int_width = 0;
    int corner = 0;
    Image image;
    std::vector<std::uint8_t> alphas;
};

// Being a template, it gives the canvas and the reference identical arguments. It indexes points
// without checking, so a line must carry two points and a circle one.
template <class Target>
void apply(const Op& op, Target& target) {
    switch (op.kind) {
        case Op::fill:
            target.fill(Rgb{op.color.r, op.color.g, op.color.b});
            break;
        case Op::set_clip:
            target.set_clip(op.rect);
            break;
        case Op::clear_clip:
            target.clear_clip();
            break;
        case Op::begin_layer:
            target.begin_layer();
            break;
        case Op::end_layer:
            target.end_layer();
            break;
        case Op::fill_polygon:
            target.fill_polygon(op.points, op.color);
            break;
        case Op::polygon_outline:
            target.polygon_outline(op.points, op.width, op.color);
            break;
        case Op::line:
            target.line(op.points[0], op.points[1], op.width, op.color);
            break;
        case Op::fill_circle:
            target.fill_circle(op.points[0], op.radius, op.color);
            break;
        case Op::circle_outline:
            target.circle_outline(op.points[0], op.radius, op.width, op.color);
            break;
        case Op::fill_rect:
            target.fill_rect(op.rect, op.color, op.corner);
            break;
        case Op::rect_outline:
            target.rect_outline(op.rect, op.int_width, op.color, op.corner);
            break;
        case Op::blit:
            target.blit(op.image, op.rect.x, op.rect.y, op.color.a);
            break;
        case Op::read_pixel:
            target.pixel(0, 0);
            break;
        case Op::ring_field:
            // A ring field has no members of its own: int_width carries the spacing and corner the
            // size that follows it.
            target.ring_field(op.rect.x, op.rect.y, op.int_width, op.corner,
                              Rgb{op.color.r, op.color.g, op.color.b}, op.alphas);
            break;
    }
}

std::string describe(const std::vector<Op>& scene) {
    // Must list the names in the order of Op::Kind, one for each kind, or the lookup below prints
    // a wrong name or reads past the end.
    static const char* names[] = {
        "fill",         "set_clip",        "clear_clip", "begin_layer", "end_layer",
        "fill_polygon", "polygon_outline", "line",       "fill_circle", "circle_outline",
        "fill_rect",    "rect_outline",    "blit",       "read_pixel",  "ring_field"};
    std::ostringstream out;
    // Seventeen significant digits are enough to restore a double exactly, so a printed scene can
    // be rebuilt bit for bit.
    out.precision(17);
    for (const Op& op : scene) {
        out << "  " << names[op.kind] << " rgba(" << int(op.color.r) << "," << int(op.color.g)
            << "," << int(op.color.b) << "," << int(op.color.a) << ") pts[";
        for (const PointF& p : op.points) {
            out << "(" << p.x << "," << p.y << ")";
        }
        out << "] width " << op.width << " radius " << op.radius << " rect(" << op.rect.x << ","
            << op.rect.y << "," << op.rect.w << "," << op.rect.h << ") int_width " << op.int_width
            << " corner " << op.corner << " alphas[";
        for (const std::uint8_t alpha : op.alphas) {
            // Without the cast an eight-bit value would be printed as a character.
            out << int(alpha) << " ";
        }
        out << "]\n";
    }
    return out.str();
}

// Makes scenes from a seed. Each draw advances one shared generator, so adding, removing or
// reordering draws changes the scenes that existing seeds stand for.
class SceneMaker {
  public:
    SceneMaker(std::uint64_t seed, int width, int height)
        : rng_(seed), width_(width), height_(height) {}

    std::vector<Op> scene() {
        std::vector<Op> ops;
        const int count = pick(1, 14);
        for (int i = 0; i < count; ++i) {
            ops.push_back(op());
        }
        // The last operation closes a layer even if the scene opened none, so a stray end_layer is
        // tried as well.
        Op end;
        end.kind = Op::end_layer;
        ops.push_back(end);
        return ops;
    }

    // A scene with ring fields among its primitives, inside open layers too.
    std::vector<Op> scene_with_ring_fields() {
        std::vector<Op> ops = scene();
        const int fields = pick(1, 3);
        for (int i = 0; i < fields; ++i) {
            // The position is worked out afresh each time because insert invalidates iterators. It
            // ends at size - 1, and insertion goes before it, so the closing end_layer stays last.
            const auto at = ops.begin() + pick(0, static_cast<int>(ops.size()) - 1);
            ops.insert(at, ring_field());
        }
        return ops;
    }

  private:
    // Both bounds are included and lo must not exceed hi. The distribution is built anew for each
    // call, so the generator is the only state carried between draws.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    double coordinate(int extent) {
        // Of twenty modes, one gives huge values, one non-finite ones, three whole numbers, two
        // halves and two values up to three extents outside. The other eleven stay near the frame:
        // for an extent of 72, from -21.6 to 93.6.
        const int mode = pick(0, 19);
        if (mode == 0) {
            return real(-1e5, 1e5);
        }
        if (mode == 1) {
            return chance(0.5) ? NaN : (chance(0.5) ? INF : -INF);
        }
        // Random reals would hardly ever hit whole or half coordinates, so they get modes of their
        // own. An extent of 72 gives whole numbers from -18 to 90.
        if (mode < 5) {
            return pick(-extent / 4, extent + extent / 4);
        }
        if (mode < 7) {
            return pick(-extent / 4, extent + extent / 4) + 0.5;
        }
        if (mode < 9) {
            return real(-3.0 * extent, 4.0 * extent);
        }
        return real(-0.3 * extent, 1.3 * extent);
    }

    PointF point() { return {coordinate(width_), coordinate(height_)}; }

    // Always finite and at most a fifth of the frame outside it, unlike point(), which may return
    // NaN or infinity.
    PointF near_point() {
        return {real(-0.2 * width_, 1.2 * width_), real(-0.2 * height_, 1.2 * height_)};
    }

    Rgba color() {
        const int mode = pick(0, 5);
        // Fully clear and fully opaque each come up one time in six; an even draw would give each
        // of them once in 256.
        const std::uint8_t alpha = mode == 0 ? 0 : mode == 1 ? 255 : pick(1, 254);
        return Rgba(pick(0, 255), pick(0, 255), pick(0, 255), alpha);
    }

    double stroke_width() {
        // Listing 2 twice doubles its chance. Negative and NaN widths stay so after the optional
        // fraction, as it is below 1. The index below must match the length of this list.
        static const double widths[] = {0, 0.3, 1, 1.5, 2, 2, 3.7, 6, 25, 80, -2, NaN};
        return widths[pick(0, 11)] + (chance(0.3) ? real(0, 1) : 0);
    }

    std::vector<PointF> polygon() {
        // One polygon in ten has fewer than three points, down to none at all.
        const int count = chance(0.1) ? pick(0, 2) : pick(3, 9);
        std::vector<PointF> points;
        if (chance(0.5)) {
            // Star-shaped around a centre: concave, simple.
            const PointF c = near_point();
            const double size = real(1, 1.5 * width_);
            for (int k = 0; k < count; ++k) {
                // The jitter stays below one slot, so the angles keep rising and the edges do not
                // cross. With five points a slot is 72 degrees and the first point lies within
                // 64.8. A count of zero never reaches this division.
                const double angle = 2 * M_PI * (k + real(0, 0.9)) / count;
                const double r = size * real(0.2, 1);
                points.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
            }
        } else {
            for (int k = 0; k < count; ++k) {
                // These outlines may cross themselves, and about one point in five comes from
                // point(), which can be non-finite.
                points.push_back(chance(0.8) ? near_point() : point());
            }
        }
        return points;
    }

    IRect rect() {
        // Sizes start at -3, so empty and negative rectangles occur. For a width of 72, x runs
        // from -24 to 72, where the rectangle begins just past the right edge.
        return {pick(-width_ / 3, width_), pick(-height_ / 3, height_), pick(-3, width_),
                pick(-3, height_)};
    }

    Op op() {
        Op op;
        op.kind = static_cast<Op::Kind>(pick(0, 13));
        op.color = color();
        switch (op.kind) {
            case Op::fill:
                // Half of the fills turn into begin_layer, which makes opening a layer three times
                // as likely as a fill.
                op.kind = chance(0.5) ? Op::fill : Op::begin_layer;
                break;
            case Op::set_clip:
                op.rect = rect();
                break;
            case Op::fill_polygon:
            case Op::polygon_outline:
                op.points = polygon();
                op.width = stroke_width();
                break;
            case Op::line:
                op.points = {point(), chance(0.1) ? PointF{} : near_point()};
                // An end point at the origin, as PointF{} gives, is replaced by the start point,
                // which yields a line of no length.
                if (op.points[1].x == 0 && op.points[1].y == 0) {
                    op.points[1] = op.points[0];
                }
                op.width = stroke_width();
                break;
            case Op::fill_circle:
            case Op::circle_outline:
                op.points = {chance(0.7) ? near_point() : point()};
                // Three in ten radii are tiny or negative, where a circle covers a few pixels or
                // none; the others reach 0.8 of the frame width.
                op.radius = chance(0.3) ? real(-0.5, 2.5) : real(0, 0.8 * width_);
                op.width = chance(0.2) ? pick(0, 4) : stroke_width();
                break;
            case Op::fill_rect:
            case Op::rect_outline:
                op.rect = rect();
                // The corner is drawn without regard to the rectangle, so it can be negative or
                // larger than the sides. The same goes for the outline width, which may exceed the
                // shape.
                op.corner = chance(0.4) ? 0 : pick(-2, 30);
                op.int_width = pick(-1, 20);
                break;
            case Op::blit:
                op.rect = {pick(-10, width_), pick(-10, height_), 0, 0};
                // Either side may be zero, which leaves the image without pixels. At x = -10 an
                // image up to ten wide lies wholly off the frame.
                op.image.width = pick(0, 20);
                op.image.height = pick(0, 12);
                for (int i = 0; i < op.image.width * op.image.height; ++i) {
                    // Alpha goes into the top byte and the colour bits are drawn independently, so
                    // clear pixels can still carry a colour.
                    const std::uint32_t alpha =
                        chance(0.3) ? (chance(0.5) ? 0 : 255) : pick(0, 255);
                    op.image.pixels.push_back(alpha << 24 | pick(0, 0xFFFFFF));
                }
                break;
            default:
                break;
        }
        return op;
    }

    // Around a centre in or near the frame, now and then far off; sizes the field takes and some
    // it refuses; runs of equal opacity, clear rings and opaque ones.
    Op ring_field() {
        Op op;
        op.kind = Op::ring_field;
        op.color = color();
        const bool far_off = chance(0.05);
        op.rect.x = far_off ? pick(-3000000, 3000000) : pick(-width_ / 2, width_ + width_ / 2);
        op.rect.y = far_off ? pick(-3000000, 3000000) : pick(-height_ / 2, height_ + height_ / 2);
        op.int_width = chance(0.05) ? pick(-1, 0) : pick(1, 7);  // spacing
        // Usually between 1 and the spacing, now and then one more than the spacing. The max keeps
        // the range valid when the spacing is 0 or -1.
        op.corner = chance(0.05) ? op.int_width + 1 : pick(1, std::max(1, op.int_width));
        const int rings = pick(0, 40);
        std::uint8_t alpha = static_cast<std::uint8_t>(pick(0, 255));
        for (int k = 0; k < rings; ++k) {
            // The opacity carries over from ring to ring and is redrawn three times in ten, so
            // equal runs last a little over three rings on average. No rings at all is possible
            // too.
            if (chance(0.3)) {
                alpha =
                    chance(0.2) ? (chance(0.5) ? 0 : 255) : static_cast<std::uint8_t>(pick(0, 255));
            }
            op.alphas.push_back(alpha);
        }
        return op;
    }

    std::mt19937_64 rng_;
    int width_;
    int height_;
};

// Empty when the frames agree, else where and how they first differ.
template <class A, class B>
std::string first_difference(const A& fast, const B& reference) {
    // Both frames must have the same size, since only that of the first is read. Rows are scanned
    // from the top, so the reported pixel is the topmost one, and the leftmost in its row.
    for (int y = 0; y < fast.height(); ++y) {
        for (int x = 0; x < fast.width(); ++x) {
            if (fast.pixel(x, y) != reference.pixel(x, y)) {
                std::ostringstream out;
                // std::hex comes after the coordinates, which therefore stay decimal while the
                // pixels print as hexadecimal.
                out << "first difference at (" << x << ", " << y << "): canvas " << std::hex
                    << fast.pixel(x, y) << ", reference " << reference.pixel(x, y);
                return out.str();
            }
        }
    }
    return {};
}

// Draws the scenes of seeds 1 to `seeds` that make_scene(maker) gives, one canvas each, and
// stops at the first that differs from the reference.
template <class MakeScene>
void expect_scenes_match(std::uint64_t seeds, MakeScene make_scene) {
    constexpr int WIDTH = 72;
    constexpr int HEIGHT = 56;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        // A fresh maker and fresh canvases for each seed let a failing seed be replayed alone,
        // without the ones before it.
        SceneMaker maker(seed, WIDTH, HEIGHT);
        const std::vector<Op> scene = make_scene(maker);
        Canvas canvas(WIDTH, HEIGHT);
        ReferenceCanvas reference(WIDTH, HEIGHT);
        for (const Op& op : scene) {
            apply(op, canvas);
            apply(op, reference);
        }
        const std::string difference = first_difference(canvas, reference);
        // The assertion returns from this helper at the first mismatch, and the scene text is only
        // built then.
        ASSERT_TRUE(difference.empty()) << "seed " << seed << ": " << difference << "\n"
                                        << describe(scene);
    }
}

TEST(CanvasAgainstReference, RandomScenesMatchPixelForPixel) {
    expect_scenes_match(600, [](SceneMaker& maker) { return maker.scene(); });
}

TEST(CanvasAgainstReference, RandomScenesWithRingFieldsMatch) {
    // The base scene is drawn from the generator before the ring fields, so a seed gives the same
    // primitives here as in the test above. A seed that fails only here points to the ring fields.
    expect_scenes_match(300, [](SceneMaker& maker) { return maker.scene_with_ring_fields(); });
}

// The same scenes queued a hundred at a time, without the reads, blits and fills that draw what
// is queued: long queues are turned into shapes in two halves, one per thread, which must draw
// as one.
TEST(CanvasAgainstReference, RandomScenesQueuedTogetherMatch) {
    constexpr int WIDTH = 72;
    constexpr int HEIGHT = 56;
    constexpr std::uint64_t SCENES_PER_QUEUE = 100;
    for (std::uint64_t first = 1; first <= 600; first += SCENES_PER_QUEUE) {
        Canvas canvas(WIDTH, HEIGHT);
        ReferenceCanvas reference(WIDTH, HEIGHT);
        for (std::uint64_t seed = first; seed < first + SCENES_PER_QUEUE; ++seed) {
            // The scene is returned by value and lives as long as the loop, though its maker is
            // gone by then. Clips and layers left by one scene carry over to the next, on both
            // canvases alike.
            for (const Op& op : SceneMaker(seed, WIDTH, HEIGHT).scene()) {
                if (op.kind != Op::read_pixel && op.kind != Op::blit && op.kind != Op::fill) {
                    apply(op, canvas);
                    apply(op, reference);
                }
            }
        }
        const std::string difference = first_difference(canvas, reference);
        // Only the first seed of the group is named; the mismatch may stem from any of its hundred
        // scenes.
        ASSERT_TRUE(difference.empty()) << "seeds from " << first << ": " << difference;
    }
}

// A small tunnel: ring layers (fill, then its outline replacing it) and spokes, then a layer
// of many concentric rings, which takes the many-spans path.
template <class Target>
void draw_small_tunnel(Target& target, double twist) {
    constexpr int RINGS = 24;
    const double cx = target.width() / 2;
    const double cy = target.height() / 2;
    auto ring_point = [&](int i, int k) {
        // Depth falls from 607.5 at ring 0 to 32.5 at ring 23, so the radius grows from about 12
        // to 222 and the last rings leave a 160 by 90 frame. The twist turns each ring a little
        // further than the one before.
        const double z = 600.0 * (1.0 - double(i) / RINGS) + 7.5;
        const double r = 120.0 * 60.0 / z;
        const double angle = 2 * M_PI * k / 32 + twist * i * 0.1;
        return PointF{cx + std::cos(angle) * r, cy + std::sin(angle) * r * 0.6};
    };
    for (int i = 0; i < RINGS; ++i) {
        std::vector<PointF> ring;
        for (int k = 0; k < 32; ++k) {
            ring.push_back(ring_point(i, k));
        }
        // Runs from 20 to 181 over the 24 rings, so it fits in eight bits; the fill gets a third
        // of it.
        const std::uint8_t alpha = static_cast<std::uint8_t>(20 + 7 * i);
        target.begin_layer();
        target.fill_polygon(ring, Rgba(0, 200, 255, alpha / 3));
        target.polygon_outline(ring, 1 + i / 12, Rgba(0, 200, 255, alpha));
        target.end_layer();
        // The last ring has no neighbour to connect to. Every fourth point gets a spoke, eight per
        // ring, whose ends are vertices of the two outlines because both use ring_point.
        for (int j = 0; i + 1 < RINGS && j < 32; j += 4) {
            target.line(ring_point(i, j), ring_point(i + 1, j), 1 + i / 12,
                        Rgba(0, 200, 255, alpha / 2));
        }
    }
    target.begin_layer();
    for (int r = 0; r < target.width(); r += 4) {
        // The opacity falls from 15 at the centre to 2 at the largest radius, 156 for a width of
        // 160, so no ring becomes fully clear.
        target.circle_outline({cx, cy}, r, 2, Rgba(255, 0, 170, 15 - r * 14 / target.width()));
    }
    target.end_layer();
}

TEST(CanvasAgainstReference, LongQueuesMatch) {
    constexpr int WIDTH = 40;
    constexpr int HEIGHT = 30;
    Canvas canvas(WIDTH, HEIGHT);
    ReferenceCanvas reference(WIDTH, HEIGHT);
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> x(-2, WIDTH + 2), y(-2, HEIGHT + 2);
    // Far more lone primitives than one queue holds, so it is drawn part by part.
    for (int i = 0; i < 12000; ++i) {
        // Values in braces are evaluated left to right, so x is always drawn before y and the
        // fixed seed keeps giving the same lines.
        const PointF from{x(rng), y(rng)};
        const PointF to{x(rng), y(rng)};
        // The remainder by 97 keeps alpha between 0 and 96, so each 97th line is fully clear.
        const Rgba color(i % 256, (i / 7) % 256, 90, static_cast<std::uint8_t>(i % 97));
        canvas.line(from, to, 1.5, color);
        reference.line(from, to, 1.5, color);
    }
    const std::string difference = first_difference(canvas, reference);
    EXPECT_TRUE(difference.empty()) << difference;
}

TEST(CanvasAgainstReference, SmallTunnelAndBeatRingsMatch) {
    // Zero lines the rings up, while 3.1 turns the last ring by about 7.1 radians, more than a
    // full circle.
    for (const double twist : {0.0, 0.7, 3.1}) {
        Canvas canvas(160, 90);
        ReferenceCanvas reference(160, 90);
        canvas.fill({8, 8, 30});
        reference.fill({8, 8, 30});
        draw_small_tunnel(canvas, twist);
        draw_small_tunnel(reference, twist);
        const std::string difference = first_difference(canvas, reference);
        EXPECT_TRUE(difference.empty()) << "twist " << twist << ": " << difference;
    }
}

// Hostile values never crash and never touch a pixel outside the clip rectangle.
TEST(CanvasRobustness, HostileValuesStayInsideTheClip) {
    constexpr int SIZE = 40;
    const IRect clip{10, 12, 15, 9};
    const double hostile[] = {NaN, INF, -INF, 1e30, -1e30, 1e300, -1e300, 1e15, -7.5, 0};
    // With INT32_MAX as both position and size, the far edge of a rectangle does not fit in 32
    // bits.
    const int hostile_ints[] = {INT32_MAX, INT32_MIN, INT32_MAX / 2, -1, 0, 3};
    Canvas canvas(SIZE, SIZE);
    // The whole frame gets a known colour before the clip is set, so that a stray pixel outside
    // the clip shows up at the end.
    canvas.fill({1, 2, 3});
    canvas.set_clip(clip);
    const Rgba color{255, 255, 255, 200};
    // The same calls run twice, first straight onto the canvas and then inside a layer.
    for (const bool layered : {false, true}) {
        if (layered) {
            canvas.begin_layer();
        }
        for (const double a : hostile) {
            for (const double b : hostile) {
                // The point (20, 15) lies inside the clip, so edges run from visible pixels out to
                // the hostile ones.
                const std::vector<PointF> points{{a, b}, {20, 15}, {b, a}, {-a, 30}};
                canvas.fill_polygon(points, color);
                canvas.polygon_outline(points, b, color);
                canvas.line({a, 15}, {20, b}, a, color);
                canvas.fill_circle({a, 15}, b, color);
                canvas.fill_circle({15, 15}, a, color);
                canvas.circle_outline({15, b}, a, b, color);
                canvas.circle_outline({15, 15}, a, b, color);
            }
        }
        for (const int a : hostile_ints) {
            for (const int b : hostile_ints) {
                canvas.fill_rect({a, b, a, b}, color, a);
                canvas.fill_rect({11, 13, a, b}, color, b);
                canvas.rect_outline({b, a, b, a}, a, color, b);
                canvas.rect_outline({11, 13, a, b}, b, color, a);
                Image image;
                image.width = 3;
                image.height = 3;
                image.pixels.assign(9, 0xFFFFFFFF);
                canvas.blit(image, a, b);
                const std::vector<std::uint8_t> alphas(3000, 200);
                canvas.ring_field(a, b, a, b, {255, 255, 255}, alphas);
                canvas.ring_field(15, 15, a, 1, {255, 255, 255}, alphas);
                // With 3000 rings spaced 2^20 apart, the distance from the centre would pass
                // 3.1e9, more than a 32-bit integer holds.
                canvas.ring_field(a, 15, 1 << 20, b, {255, 255, 255}, alphas);
            }
        }
        if (layered) {
            canvas.end_layer();
        }
    }
    // A frame without pixels has none to change.
    Canvas empty(0, 0);
    empty.ring_field(0, 0, 4, 2, {255, 255, 255}, std::vector<std::uint8_t>(10, 200));
    // Reading a position outside the frame gives 0.
    EXPECT_EQ(empty.pixel(0, 0), 0u);

    canvas.clear_clip();
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            // The far edges are excluded: columns 10 to 24 and rows 12 to 20 are inside, and what
            // was drawn there is not checked.
            const bool inside =
                x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
            if (!inside) {
                // The background {1, 2, 3} reads back with opaque alpha in the top byte, followed
                // by red, green and blue.
                ASSERT_EQ(canvas.pixel(x, y), 0xFF010203u) << x << "," << y;
            }
        }
    }
}

}  // namespace
