// The text layer's layout side: what a drawn text notes in the canvas's layout record, labels
// fitted to their buttons, and a title drawn with its glow.
#include "platform/text/text.h"
#include "platform/text/text_image.h"

namespace {

// Labels fitted so far; a game has a few dozen, so the memo is only cleared as a safeguard.
constexpr std::size_t FITTED_CAPACITY = 256;

}  // namespace

// `plain` has to be the image without its outline, since the outline's width is added to the box
// here and would otherwise count twice. ink_box answers in image coordinates, so the ink is
// shifted by the place where the image lies.
LayoutItem TextRenderer::text_item(std::string_view text, int size_px, TextInk ink,
                                   const Image& plain, IRect glyphs) {
    LayoutItem item;
    item.kind = LayoutItem::Kind::text;
    item.name = std::string(text);
    item.ink = translated(ink_box(plain), glyphs.x, glyphs.y);
    // Blank ink keeps an empty box, as growing it would report an outline around nothing.
    item.box = ink.outlined && !is_empty(item.ink) ? grown(item.ink, OUTLINE_PX) : item.ink;
    item.size_px = size_px;
    item.color = ink.color;
    item.glyphs = glyphs;
    return item;
}

TextSize TextRenderer::draw_centered_glowing(Canvas& canvas, std::string_view text, int size_px,
                                             Rgb color, int center_x, int center_y,
                                             std::span<const GlowCopy> glow) {
    const Image* plain = render(text, size_px, color);
    if (plain == nullptr) {
        return {};
    }
    // Halves are cut to whole pixels: around 100, a width of 7 covers 97 to 103 and a width of 8
    // covers 96 to 103.
    const int left = center_x - plain->width / 2;
    const int top = center_y - plain->height / 2;
    // The copies go first so that the sharp text lands on top of them.
    for (const GlowCopy& copy : glow) {
        canvas.blit(*plain, left + copy.dx, top + copy.dy, copy.opacity);
    }
    canvas.blit(*plain, left, top);
    if (canvas.recording_layout()) {
        LayoutItem item =
            text_item(text, size_px, color, *plain, {left, top, plain->width, plain->height});
        const IRect glyph_ink = ink_box(*plain);
        for (const GlowCopy& copy : glow) {
            item.ink = bounding_box(item.ink, translated(glyph_ink, left + copy.dx, top + copy.dy));
        }
        // Replaces the box from text_item, which knew nothing of the copies; `glyphs` still holds
        // the plain image's rectangle.
        item.box = item.ink;
        canvas.note(std::move(item));
    }
    return {plain->width, plain->height};
}

// Tries sizes downwards one pixel at a time and returns the first whose ink fits. MIN_LABEL_PX is
// the fallback and is returned unmeasured, so a long text may still overrun the area; a maximum at
// or below it comes back unchanged.
int TextRenderer::fitting_size(std::string_view text, int max_size_px, IRect area) {
    // The area's position is left out because ink and room move together, so a moved button finds
    // its earlier result.
    auto key = std::make_tuple(std::string(text), max_size_px, area.w, area.h);
    const auto known = fitted_sizes_.find(key);
    if (known != fitted_sizes_.end()) {
        return known->second;
    }
    const IRect room = grown(area, -LABEL_SPARE_PX);
    int size = max_size_px;
    for (; size > MIN_LABEL_PX; --size) {
        const Image* image = render(text, size, MEASURE_COLOR);
        if (image == nullptr) {
            break;
        }
        // Placed as draw_label places it; the centring depends on the area's size only.
        const IRect ink = translated(ink_box(*image), area.x + area.w / 2 - image->width / 2,
                                     area.y + area.h / 2 - image->height / 2);
        // The intersection equals the ink only if no side sticks out of the room.
        if (intersection(ink, room) == ink) {
            break;
        }
    }
    if (fitted_sizes_.size() >= FITTED_CAPACITY) {
        fitted_sizes_.clear();
    }
    fitted_sizes_.emplace(std::move(key), size);
    return size;
}

// The centring must match the one in fitting_size, or ink that fitted there could leave the area
// here.
TextSize TextRenderer::draw_label(Canvas& canvas, std::string_view text, int max_size_px,
                                  TextInk ink, IRect area) {
    const int size_px = fitting_size(text, max_size_px, area);
    const TextSize size = size_of(text, size_px, ink.color, Fallback::Allowed);
    return place(canvas, text, size_px, ink, area.x + area.w / 2 - size.w / 2,
                 area.y + area.h / 2 - size.h / 2, 255, Fallback::Allowed, area);
}
