// The layout check and the contrast measure.
#include "layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/text/text.h"

namespace {

// "(x,y wxh)"
std::string box_text(const IRect& r) {
    // Four ints of up to 11 characters, five of punctuation and the terminator come to 50 bytes,
    // so the text is never cut short.
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d %dx%d)", r.x, r.y, r.w, r.h);
    return text;
}

bool overlaps(const IRect& a, const IRect& b) {
    return !is_empty(intersection(a, b));
}

// Number of covers before each item: items are compared only within one layer.
std::vector<int> layers_of(std::span<const LayoutItem> items) {
    // A cover counts itself, so it belongs to the layer it opens: text, cover, text gives 0, 1, 1.
    std::vector<int> layers;
    int covers = 0;
    for (const LayoutItem& item : items) {
        covers += item.kind == LayoutItem::Kind::cover ? 1 : 0;
        layers.push_back(covers);
    }
    return layers;
}

double linear(std::uint8_t c) {
    const double v = c / 255.0;
    // Undoes the sRGB curve: 10 of 255 is 0.039 and takes the straight part, 11 is 0.043 and takes
    // the power.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

double luminance(Rgb c) {
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

std::string describe(const LayoutItem& item) {
    const char* kind = item.kind == LayoutItem::Kind::text ? "text" : "shape";
    // A text is reported by its ink, the part that must stay readable, and a shape by its whole
    // box.
    const IRect& box = item.kind == LayoutItem::Kind::text ? item.ink : item.box;
    return std::string(kind) + " \"" + item.name + "\" at " + box_text(box);
}

std::vector<std::string> layout_faults(std::span<const LayoutItem> items) {
    std::vector<std::string> faults;
    const std::vector<int> layers = layers_of(items);
    // Walks each pair once in drawing order, so the later item is the one that may hide the
    // earlier.
    for (std::size_t later = 0; later < items.size(); ++later) {
        const LayoutItem& over = items[later];
        if (over.kind == LayoutItem::Kind::cover) {
            continue;
        }
        // An empty inside means the item has no bounds to keep. Otherwise the intersection equals
        // the ink only when no part of the ink sticks out.
        if (!is_empty(over.inside) && intersection(over.ink, over.inside) != over.ink) {
            faults.push_back(describe(over) + " leaves its bounds " + box_text(over.inside));
        }
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const LayoutItem& under = items[earlier];
            // The test is lopsided on purpose: the later item counts with its whole box, outline
            // included, the earlier one only with its glyphs. A shape that gets covered is no
            // fault.
            if (under.kind == LayoutItem::Kind::text && layers[earlier] == layers[later] &&
                overlaps(over.box, under.ink)) {
                // When only the outline touches, the ink boxes in the message would not meet, so
                // the outline's box is added to explain the fault.
                const std::string how =
                    over.kind == LayoutItem::Kind::text && !overlaps(over.ink, under.ink)
                        ? " (its outline " + box_text(over.box) + ")"
                        : "";
                faults.push_back(describe(over) + how + " is drawn over " + describe(under));
            }
        }
    }
    return faults;
}

double text_contrast(const Canvas& frame, const LayoutItem& text) {
    // Renders the text again to learn which pixels its glyphs cover. With no image the ratio is 1,
    // the lowest there is, so faint_texts reports the text.
    const Image* glyphs = TextRenderer::shared().render(text.name, text.size_px, text.color);
    if (glyphs == nullptr) {
        return 1;
    }
    constexpr int R = TextRenderer::OUTLINE_PX;
    // Pixels outside the image count as clear, which lets the scans below run past its borders.
    const auto alpha = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= glyphs->width || y >= glyphs->height) {
            return 0u;
        }
        return glyphs->pixels[static_cast<std::size_t>(y) * glyphs->width + x] >> 24;
    };
    const auto near_solid_glyph = [&](int x, int y) {
        for (int dy = -R; dy <= R; ++dy) {
            for (int dx = -R; dx <= R; ++dx) {
                // The added 1 rounds the disc out: for a radius of 2 the limit is 5, which takes
                // in the offset (2,1) but not (2,2).
                if (dx * dx + dy * dy <= R * R + 1 && alpha(x + dx, y + dy) == 255) {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<double> ring;
    for (int y = -R; y < glyphs->height + R; ++y) {
        for (int x = -R; x < glyphs->width + R; ++x) {
            const int fx = text.glyphs.x + x;
            const int fy = text.glyphs.y + y;
            // Only fully clear pixels join the ring, since the soft rims of the glyphs would mix
            // in the text's own colour. The frame test keeps rgb_at within the canvas.
            if (alpha(x, y) == 0 && near_solid_glyph(x, y) && fx >= 0 && fy >= 0 &&
                fx < frame.width() && fy < frame.height()) {
                ring.push_back(luminance(frame.rgb_at(fx, fy)));
            }
        }
    }
    if (ring.empty()) {
        return 1;
    }
    // With an even count this is the upper of the two middle values: index 2 of 4.
    const auto middle = ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 2);
    std::nth_element(ring.begin(), middle, ring.end());
    const double around = *middle;
    const double own = luminance(text.color);
    // Lighter over darker, so the order of the two does not matter: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(own, around) + 0.05) / (std::min(own, around) + 0.05);
}

std::vector<std::string> faint_texts(const Canvas& frame, std::span<const LayoutItem> items) {
    std::size_t top_layer = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Ends one past the last cover, or at 0 without one. Texts further down are left out
        // because the finished frame shows the cover's pixels in their place.
        top_layer = items[i].kind == LayoutItem::Kind::cover ? i + 1 : top_layer;
    }
    std::vector<std::string> faint;
    for (std::size_t i = top_layer; i < items.size(); ++i) {
        const LayoutItem& item = items[i];
        if (item.kind != LayoutItem::Kind::text || !is_empty(item.inside)) {
            continue;
        }
        const double contrast = text_contrast(frame, item);
        if (contrast < MIN_TEXT_CONTRAST) {
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, "%.2f", contrast);
            faint.push_back(describe(item) + " has contrast " + ratio + ":1 with its surround");
        }
    }
    return faint;
}
