// The text layer's outline, its label fitting and what it notes in the canvas's layout record.
#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "platform/text/text_image.h"

namespace {

// Renders real text and checks the pixels and boxes that come out. The helpers take a packed image
// apart and compare rectangles; the tests use them to hold an outlined image against its plain
// twin, a fitted label against its area, and the recorded layout against what was drawn. They all
// share one TextRenderer and need a font, so each first asserts that a plain render succeeds.
constexpr Rgb YELLOW{255, 230, 0};

// Pixels lie row by row, with alpha in the top byte. The row is widened before it is multiplied,
// and x and y must be inside the image, as nothing checks them.
std::uint8_t alpha_at(const Image& image, int x, int y) {
    return static_cast<std::uint8_t>(image.pixels[static_cast<std::size_t>(y) * image.width + x] >>
                                     24);
}

// The casts keep the low byte of each shifted value: 0xFFFFE600 gives 255, 230, 0.
Rgb rgb_at(const Image& image, int x, int y) {
    const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p)};
}

// The inner rectangle lies wholly inside when cutting it to the outer one changes nothing.
bool contains(const IRect& outer, const IRect& inner) {
    return intersection(outer, inner) == inner;
}

TEST(TextOutline, RingsTheGlyphsInOpaqueDarkAndKeepsTheirColour) {
    TextRenderer& text = TextRenderer::shared();
    const Image* plain = text.render("x7", 24, YELLOW);
    ASSERT_NE(plain, nullptr) << "no font";
    // Copied so that the comparison does not depend on what the next render does with the image
    // behind the pointer.
    const Image plain_copy = *plain;
    const Image* ringed = text.render("x7", 24, outlined(YELLOW));
    ASSERT_NE(ringed, nullptr);
    constexpr int R = TextRenderer::OUTLINE_PX;
    // The ring adds R pixels on every side, so plain pixel (x, y) is found at (x + R, y + R) in
    // the ringed image.
    ASSERT_EQ(ringed->width, plain_copy.width + 2 * R);
    ASSERT_EQ(ringed->height, plain_copy.height + 2 * R);

    int solid = 0;
    int ring = 0;
    for (int y = 0; y < plain_copy.height; ++y) {
        for (int x = 0; x < plain_copy.width; ++x) {
            // Partly covered edge pixels are blended with the ring, so only solid ones have a
            // colour that can be compared.
            if (alpha_at(plain_copy, x, y) != 255) {
                continue;
            }
            ++solid;
            // A solid glyph pixel keeps its colour, fully opaque.
            EXPECT_EQ(rgb_at(*ringed, x + R, y + R), YELLOW);
            EXPECT_EQ(alpha_at(*ringed, x + R, y + R), 255);
            // Two pixels away, where the glyphs leave nothing, lies opaque black.
            for (const auto& [dx, dy] : {std::pair{R, 0}, {-R, 0}, {0, R}, {0, -R}}) {
                const int px = x + dx;
                const int py = y + dy;
                // A neighbour may lie up to R pixels outside the plain image, which counts as
                // blank; shifted by R it is still inside the ringed one.
                const bool blank = px < 0 || py < 0 || px >= plain_copy.width ||
                                   py >= plain_copy.height || alpha_at(plain_copy, px, py) == 0;
                if (blank) {
                    ++ring;
                    EXPECT_EQ(alpha_at(*ringed, px + R, py + R), 255);
                    EXPECT_EQ(rgb_at(*ringed, px + R, py + R), (Rgb{0, 0, 0}));
                }
            }
        }
    }
    // Without these counts, an image with no solid pixel would pass with nothing compared.
    EXPECT_GT(solid, 20);
    EXPECT_GT(ring, 20);
    EXPECT_EQ(text.measure("x7", 24).w, plain_copy.width) << "measured without the outline";
}

TEST(TextLabels, ShrinkInWholeSizesUntilTheyFitWithSpare) {
    TextRenderer& text = TextRenderer::shared();
    ASSERT_NE(text.render("MID", 28, YELLOW), nullptr) << "no font";
    struct Case {
        std::string_view label;
        IRect area;
        bool shrinks;
    };
    const Case cases[] = {
        {"MID", {542, 332, 96, 96}, false},          {"BACK", {22, 22, 116, 36}, false},
        {"HIGH (Treble)", {782, 332, 96, 96}, true}, {"BASS (Low)", {422, 332, 96, 96}, true},
        {"QUIT TO MENU", {562, 382, 156, 46}, true},
    };
    constexpr int S = TextRenderer::LABEL_SPARE_PX;
    for (const Case& c : cases) {
        const int size = text.fitting_size(c.label, 28, c.area);
        EXPECT_EQ(size < 28, c.shrinks) << c.label;
        // The spare is kept free on both sides, so the room loses it twice in width and in height.
        const IRect room{c.area.x + S, c.area.y + S, c.area.w - 2 * S, c.area.h - 2 * S};
        // Centred in the area as the label is drawn, its glyphs stay in the room; one size more
        // would not.
        for (int candidate : {size, size + 1}) {
            const Image* image = text.render(c.label, candidate, YELLOW);
            const IRect ink = ink_box(*image);
            // The image is centred, not its ink, with halves rounded down: an image 41 wide in an
            // area at 542 of width 96 starts at 542 + 48 - 20 = 570. The ink's offset within the
            // image is then added.
            const IRect placed{c.area.x + c.area.w / 2 - image->width / 2 + ink.x,
                               c.area.y + c.area.h / 2 - image->height / 2 + ink.y, ink.w, ink.h};
            if (candidate == size) {
                EXPECT_TRUE(contains(room, placed)) << c.label << " at " << candidate;
            } else if (c.shrinks) {
                EXPECT_FALSE(contains(room, placed)) << c.label << " at " << candidate;
            }
        }
    }
    // When no size fits, the search ends at the smallest label size and the text is allowed to
    // overflow.
    EXPECT_EQ(text.fitting_size("A LABEL FAR TOO LONG FOR ANY SIZE", 28, {0, 0, 40, 40}),
              TextRenderer::MIN_LABEL_PX);
}

TEST(TextLayoutRecord, NotesGlyphBoxesOutlinesLabelsAndGlowAsOneText) {
    TextRenderer& text = TextRenderer::shared();
    ASSERT_NE(text.render("x7", 24, YELLOW), nullptr) << "no font";
    Canvas canvas(400, 200);
    text.draw(canvas, "unseen", 24, YELLOW, 10, 10);
    EXPECT_TRUE(canvas.layout().empty()) << "nothing is kept unless recording";

    canvas.record_layout(true);
    const TextSize plain = text.draw(canvas, "Plain", 24, YELLOW, 10, 10);
    text.draw(canvas, "Ringed", 24, outlined(YELLOW), 10, 60);
    text.draw_label(canvas, "HIGH (Treble)", 28, YELLOW, {200, 10, 96, 96});
    // Two copies, one shifted by 3 pixels right and down, the other as far left and up.
    constexpr GlowCopy GLOW[] = {{3, 3, 30}, {-3, -3, 30}};
    text.draw_centered_glowing(canvas, "Glow", 24, YELLOW, 300, 150, GLOW);
    canvas.set_clip({0, 0, 30, 200});
    text.draw(canvas, "Clipped", 24, YELLOW, 10, 110);
    const std::vector<LayoutItem>& items = canvas.layout();
    // Five draws since recording began; the glowing title counts once, copies included.
    ASSERT_EQ(items.size(), 5u);

    const LayoutItem& first = items[0];
    EXPECT_EQ(first.kind, LayoutItem::Kind::text);
    EXPECT_EQ(first.name, "Plain");
    // The glyph box starts where the text was drawn and has the size that draw returned.
    EXPECT_EQ(first.glyphs, (IRect{10, 10, plain.w, plain.h}));
    EXPECT_TRUE(contains(first.glyphs, first.ink));
    EXPECT_EQ(first.box, first.ink) << "no outline";
    EXPECT_EQ(first.size_px, 24);
    EXPECT_EQ(first.color, YELLOW);

    const LayoutItem& ringed = items[1];
    constexpr int R = TextRenderer::OUTLINE_PX;
    // The box is the ink grown by the outline on each side.
    EXPECT_EQ(ringed.box, (IRect{ringed.ink.x - R, ringed.ink.y - R, ringed.ink.w + 2 * R,
                                 ringed.ink.h + 2 * R}));

    EXPECT_EQ(items[2].inside, (IRect{200, 10, 96, 96})) << "a label is bound to its area";

    const LayoutItem& glow = items[3];
    const Image* glyphs = text.render("Glow", 24, YELLOW);
    const IRect ink = ink_box(*glyphs);
    // One copy reaches 3 pixels further left and the other 3 further right, so the joint ink is 6
    // wider than that of the plain word.
    EXPECT_EQ(glow.ink.w, ink.w + 6) << "the copies 3 px left and right belong to the title";
    EXPECT_EQ(glow.ink.h, ink.h + 6);

    // The text starts at 10 and would run on past 30, where the clip ends.
    EXPECT_EQ(items[4].box.x + items[4].box.w, 30) << "cut at the clip rectangle";

    canvas.record_layout(true);
    EXPECT_TRUE(canvas.layout().empty()) << "a new record starts empty";
}

}  // namespace
