// Exact pixels of the coverage rules and the blend formula, on small hand-made scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "constants.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/canvas_spans.h"

namespace {

constexpr Rgba WHITE_OPAQUE{255, 255, 255, 255};
// Pixels pack as alpha, red, green, blue from the top byte down. A fresh canvas must read as this
// opaque black, because painted() takes any other value as a touched pixel.
constexpr std::uint32_t BLACK_PIXEL = 0xFF000000;

using PixelSet = std::set<std::pair<int, int>>;

// The pixels that are no longer black.
PixelSet painted(const Canvas& canvas) {
    // A primitive drawn in black or with alpha 0 leaves no trace here, so tests that compare pixel
    // sets paint in white or in a colour that visibly changes black.
    PixelSet result;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixel(x, y) != BLACK_PIXEL) {
                result.insert({x, y});
            }
        }
    }
    return result;
}

// Both corners are inclusive, unlike the width and height form of the canvas calls: a box at x =
// 670 that is 40 wide ends at x1 = 709.
PixelSet block(int x0, int y0, int x1, int y1) {
    PixelSet result;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            result.insert({x, y});
        }
    }
    return result;
}

TEST(CanvasCoverage, IntegerRectCoversExactlyItsPixels) {
    Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
    // A 40 x 30 box centred on (690, 360): top-left (690 - 20, 360 - 15).
    canvas.fill_rect({670, 345, 40, 30}, WHITE_OPAQUE);
    EXPECT_EQ(painted(canvas), block(670, 345, 709, 374));
}

TEST(CanvasCoverage, PolygonWithRectCornersCoversTheSamePixels) {
    Canvas canvas(64, 48);
    // The corners lie at 30 and 25 but the last painted column and row are 29 and 24: the right
    // and bottom edges are excluded, just as for a rectangle of 20 x 20 at (10, 5).
    const std::vector<PointF> corners{{10, 5}, {30, 5}, {30, 25}, {10, 25}};
    canvas.fill_polygon(corners, WHITE_OPAQUE);
    EXPECT_EQ(painted(canvas), block(10, 5, 29, 24));
}

TEST(CanvasCoverage, PolygonsSharingAnEdgeNeitherOverlapNorGap) {
    Canvas canvas(64, 48);
    const std::vector<PointF> left{{3.3, 2.7}, {20.5, 9.1}, {11.2, 40.6}};
    const std::vector<PointF> right{{20.5, 9.1}, {50.9, 30.2}, {11.2, 40.6}};
    // Half transparency is what exposes an overlap. With an opaque colour a pixel painted twice
    // would look the same as one painted once.
    const Rgba half{100, 100, 100, 128};
    canvas.fill_polygon(left, half);
    canvas.fill_polygon(right, half);
    // One coat of 100 at alpha 128 over black is round(100 * 128 / 255) = 50; two would be 75.
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t p = canvas.pixel(x, y);
            EXPECT_TRUE(p == BLACK_PIXEL || p == 0xFF323232)
                << x << "," << y << " " << std::hex << p;
        }
    }
    // No gap: together they cover what their union does.
    Canvas whole(64, 48);
    // The corners run round the outside of the two triangles, leaving out their shared edge from
    // (20.5, 9.1) to (11.2, 40.6). A pixel missed along that edge would be in this set and not in
    // the other.
    const std::vector<PointF> both{{3.3, 2.7}, {20.5, 9.1}, {50.9, 30.2}, {11.2, 40.6}};
    whole.fill_polygon(both, half);
    EXPECT_EQ(painted(canvas), painted(whole));
}

TEST(CanvasCoverage, RectOutlineLiesInsideTheRect) {
    Canvas canvas(64, 48);
    canvas.rect_outline({10, 10, 20, 12}, 2, WHITE_OPAQUE);
    // The outline grows inwards from the rectangle: columns 10 to 29 and rows 10 to 21, less a
    // hole two pixels in from each side, which is columns 12 to 27 and rows 12 to 19.
    PixelSet expected = block(10, 10, 29, 21);
    for (const auto& p : block(12, 12, 27, 19)) {
        expected.erase(p);
    }
    EXPECT_EQ(painted(canvas), expected);
}

TEST(CanvasCoverage, RectOutlineOfHalfTheSmallerSideCoversTheRect) {
    // The smaller side is 11 and half of it, in whole pixels, is 5. A width of 5 would by
    // subtraction leave a slit one pixel high at y = 15, yet the full rectangle is expected;
    // widths 6 and 100 would give the hole a negative height.
    for (const int width : {5, 6, 100}) {
        Canvas canvas(64, 48);
        canvas.rect_outline({10, 10, 20, 11}, width, WHITE_OPAQUE, 3);
        Canvas filled(64, 48);
        filled.fill_rect({10, 10, 20, 11}, WHITE_OPAQUE, 3);
        EXPECT_EQ(painted(canvas), painted(filled)) << "width " << width;
    }
}

TEST(CanvasCoverage, RoundedCornerCutsTheCornerPixels) {
    Canvas canvas(64, 48);
    // The corner circle is centred on (14, 14), or 13.5 in pixel indices, as a pixel's middle lies
    // half a pixel past its index. Pixel (11, 10) is at squared distance 6.25 + 12.25 = 18.5, over
    // 16, so it is cut, while (11, 11) at 12.5 stays.
    canvas.fill_rect({10, 10, 20, 20}, WHITE_OPAQUE, 4);
    const PixelSet pixels = painted(canvas);
    EXPECT_FALSE(pixels.count({10, 10}));
    EXPECT_FALSE(pixels.count({11, 10}));
    EXPECT_TRUE(pixels.count({12, 10}));  // (12 - 13.5)^2 + (10 - 13.5)^2 = 14.5 <= 16
    EXPECT_TRUE(pixels.count({10, 14}));
    EXPECT_FALSE(pixels.count({29, 29}));
    EXPECT_TRUE(pixels.count({27, 29}));
    EXPECT_EQ(pixels.size(), 400u - 4u * 3u);  // each corner loses (0,0), (1,0), (0,1)
}

TEST(CanvasCoverage, CircleRules) {
    struct Case {
        const char* name;
        bool outline;
        PointF center;
        double radius;
        double width;
        std::size_t pixel_count;
    };
    // Distances d run from the centre to whole pixel indices. A disc keeps d <= radius and an
    // outline keeps radius - width < d <= radius, so radius 1 and width 1 drop d = 0 and keep four
    // neighbours. Two rows go beyond that: at (20.4, 19.6) no index is within 0.2 yet one pixel is
    // due, and an outline of radius 0 stays empty although d = 0 would satisfy the inequality.
    const Case cases[] = {
        {"radius 0.2 draws its centre pixel", false, {20, 20}, 0.2, 0, 1},
        {"radius 0.2 off-centre still draws one", false, {20.4, 19.6}, 0.2, 0, 1},
        {"radius 1 is a plus", false, {20, 20}, 1, 0, 5},
        {"radius 0 draws nothing", false, {20, 20}, 0, 0, 0},
        {"negative radius draws nothing", false, {20, 20}, -3, 0, 0},
        {"outline of radius 0 is empty", true, {20, 20}, 0, 2, 0},
        {"outline of width 0 is empty", true, {20, 20}, 5, 0, 0},
        {"outline r 1 w 1 leaves the centre out", true, {20, 20}, 1, 1, 4},
        {"outline wider than the radius is the disc", true, {20, 20}, 1, 5, 5},
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 40);
        if (c.outline) {
            canvas.circle_outline(c.center, c.radius, c.width, WHITE_OPAQUE);
        } else {
            canvas.fill_circle(c.center, c.radius, WHITE_OPAQUE);
        }
        EXPECT_EQ(painted(canvas).size(), c.pixel_count) << c.name;
    }
}

TEST(CanvasCoverage, BeatRingsFourApartDoNotTouch) {
    Canvas canvas(64, 64);
    canvas.begin_layer();
    // The first pass has radius 0 and must add nothing, which is why d = 0 is expected to stay
    // black below. Each later ring is two pixels thick, leaving two black pixels before the next.
    for (int r = 0; r < 32; r += 4) {
        canvas.circle_outline({32, 32}, r, 2, WHITE_OPAQUE);
    }
    canvas.end_layer();
    // Along the row through the centre: r - 2 < d <= r for r = 4, 8, ...
    for (int x = 32; x < 62; ++x) {
        const int d = x - 32;
        const bool on_ring = d > 0 && (d % 4 == 0 || d % 4 == 3);
        EXPECT_EQ(canvas.pixel(x, 32) != BLACK_PIXEL, on_ring) << "d = " << d;
    }
}

TEST(CanvasCoverage, ThinLinesNeverVanish) {
    Canvas canvas(40, 40);
    // A stroke a tenth of a pixel thick still has to paint one full row. The end at x = 30 is
    // excluded, so the last pixel is 29.
    canvas.line({5, 5.5}, {30, 5.5}, 0.1, WHITE_OPAQUE);
    EXPECT_EQ(painted(canvas), block(5, 5, 29, 5));
}

TEST(CanvasLayers, LaterPrimitiveReplacesColourAndAlpha) {
    Canvas canvas(40, 40);
    canvas.fill({100, 100, 100});
    canvas.begin_layer();
    canvas.fill_rect({0, 0, 20, 20}, Rgba{255, 0, 0, 255});
    canvas.fill_rect({5, 5, 10, 10}, Rgba{0, 0, 255, 0});  // erases the red there
    // This overlaps the opaque red at (12, 1). Within a layer the red is dropped rather than
    // blended, so only the grey background shows through the green: the red channel there is 80,
    // not 204.
    canvas.fill_rect({10, 0, 10, 4}, Rgba{0, 255, 0, 51});
    canvas.end_layer();
    EXPECT_EQ(canvas.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel(7, 7), 0xFF646464u);
    // 100 * 204 / 255 = 80 and (255 * 51 + 100 * 204) / 255 = 131.
    EXPECT_EQ(canvas.pixel(12, 1), 0xFF508350u);
    EXPECT_EQ(canvas.pixel(30, 30), 0xFF646464u);
}

TEST(CanvasLayers, PrimitivesOutsideALayerBlendEachOnTheirOwn) {
    Canvas canvas(10, 10);
    canvas.fill_rect({0, 0, 5, 5}, Rgba{255, 255, 255, 128});
    // Inside a layer this second rectangle would replace the first and leave 128. Without one,
    // each call blends with what the canvas already holds.
    canvas.fill_rect({0, 0, 5, 5}, Rgba{255, 255, 255, 128});
    // 128 then round((255 * 128 + 128 * 127) / 255) = 192.
    EXPECT_EQ(canvas.pixel(2, 2), 0xFFC0C0C0u);
}

TEST(CanvasClip, PrimitivesAndFillStayInsideTheClip) {
    Canvas canvas(40, 40);
    canvas.set_clip({10, 10, 5, 5});
    EXPECT_EQ(canvas.clip(), (IRect{10, 10, 5, 5}));
    // The fill is dark but not black, so a pixel it set outside the clip would show up in
    // painted(). The circle after it would reach the whole canvas if it were not clipped.
    canvas.fill({9, 9, 9});
    canvas.fill_circle({12, 12}, 100, WHITE_OPAQUE);
    canvas.clear_clip();
    EXPECT_EQ(painted(canvas), block(10, 10, 14, 14));
    // With no clip set, clip() reports the whole canvas rather than an empty rectangle.
    EXPECT_EQ(canvas.clip(), (IRect{0, 0, 40, 40}));
}

TEST(CanvasBlend, DivisionBy255RoundsExactly) {
    // The two blend weights add up to 255, so 255 * 255 is the largest sum a channel can produce
    // and the loop covers the whole input range. No sum lies exactly halfway, since 255 is odd.
    for (std::uint32_t x = 0; x <= 255 * 255; ++x) {
        ASSERT_EQ(canvas_detail::div255_rounded(x), (x + 127) / 255) << x;
    }
}

TEST(CanvasBlend, FormulaValues) {
    struct Case {
        std::uint8_t src, dst, alpha, expected;
    };
    // Small alphas need not move a channel: 10 over 20 at alpha 1 is (10 + 20 * 254) / 255 =
    // 19.96, which rounds back to 20. The pair 128 and 127 checks that rounding does not lean to
    // one side.
    const Case cases[] = {
        {255, 0, 128, 128},   {255, 0, 127, 127}, {0, 255, 128, 127}, {200, 100, 0, 100},
        {200, 100, 255, 200}, {10, 20, 1, 20},    {255, 254, 1, 254}, {7, 0, 37, 1},
    };
    for (const Case& c : cases) {
        Canvas canvas(1, 1);
        canvas.fill({c.dst, c.dst, c.dst});
        canvas.fill_rect({0, 0, 1, 1}, Rgba{c.src, c.src, c.src, c.alpha});
        EXPECT_EQ(canvas.rgb_at(0, 0).r, c.expected)
            << int(c.src) << " over " << int(c.dst) << " at " << int(c.alpha);
    }
}

TEST(CanvasBlit, ScalesImageAlphaByOpacityAndClips) {
    Canvas canvas(4, 2);
    Image image;
    image.width = 3;
    image.height = 1;
    image.pixels = {0xFFFFFFFF, 0x80FFFFFF, 0x00FFFFFF};
    // The image starts at x = 2 on a canvas four pixels wide, so its third column would land at x
    // = 4 and is cut off.
    canvas.blit(image, 2, 0, 128);
    EXPECT_EQ(canvas.pixel(1, 0), BLACK_PIXEL);
    EXPECT_EQ(canvas.pixel(2, 0), 0xFF808080u);  // alpha 128
    EXPECT_EQ(canvas.pixel(3, 0), 0xFF404040u);  // alpha round(128 * 128 / 255) = 64
    EXPECT_EQ(canvas.pixel(2, 1), BLACK_PIXEL);
}

TEST(CanvasBlit, ShortPixelVectorBlitsOnlyWholeRows) {
    Canvas canvas(4, 4);
    Image image;
    image.width = 2;
    image.height = 3;
    // Three pixels at width 2 make one whole row. The third pixel belongs to an incomplete row and
    // is not drawn; trusting the height of 3 would read past the end of the vector.
    image.pixels = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    canvas.blit(image, 0, 0);
    EXPECT_EQ(painted(canvas), block(0, 0, 1, 0));
}

TEST(CanvasLayoutRecord, CoversOutlinesAndClipping) {
    Canvas canvas(100, 50);
    canvas.note_shape({10, 10, 5, 5}, "dot");
    canvas.fill_rect({0, 0, 100, 50}, Rgba{0, 0, 0, 160});
    EXPECT_TRUE(canvas.layout().empty()) << "nothing is kept unless recording";

    canvas.record_layout(true);
    // One row short of the canvas height, so no cover item is kept. The next rectangle is larger
    // than the canvas and is recorded cut down to it, and its partial alpha does not matter.
    canvas.fill_rect({0, 0, 100, 49}, Rgba{0, 0, 0, 160});     // not the whole frame
    canvas.fill_rect({-5, -5, 200, 100}, Rgba{0, 0, 0, 160});  // over all of it
    canvas.note_outline({10, 10, 30, 20}, 3, "ring of", "PLAY");
    // The clip is set after the cover and the ring, so only the dots are cut. The first dot spans
    // x = 10 to 14 and keeps the two columns below 12.
    canvas.set_clip({0, 0, 12, 50});
    canvas.note_shape({10, 40, 5, 5}, "dot");
    canvas.note_shape({20, 40, 5, 5}, "dot");  // wholly clipped away

    const std::vector<LayoutItem>& items = canvas.layout();
    // One cover, four ring sides and one dot. The assert stops the test before the indexing below
    // could run past a shorter list.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].kind, LayoutItem::Kind::cover);
    EXPECT_EQ(items[0].box, (IRect{0, 0, 100, 50}));
    // An outline is recorded as top, bottom, left and right strips that overlap at the corners.
    // The bottom starts at 10 + 20 - 3 = 27 and the right at 10 + 30 - 3 = 37.
    const IRect sides[] = {{10, 10, 30, 3}, {10, 27, 30, 3}, {10, 10, 3, 20}, {37, 10, 3, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[1 + i].kind, LayoutItem::Kind::shape);
        EXPECT_EQ(items[1 + i].name, "ring of PLAY");
        EXPECT_EQ(items[1 + i].box, sides[i]) << i;
    }
    EXPECT_EQ(items[5].box, (IRect{10, 40, 2, 5})) << "cut at the clip rectangle";
}

}  // namespace
