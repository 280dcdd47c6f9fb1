// The canvas's layout record: what texts and the shapes that matter drew, for the layout check.
#include "platform/canvas/canvas.h"

#include <algorithm>

void Canvas::record_layout(bool on) {
    recording_layout_ = on;
    // Clears on switching off as well as on, so layout() must be read before recording is turned
    // off.
    layout_.clear();
}

void Canvas::note(LayoutItem item) {
    if (!recording_layout_) {
        return;
    }
    const IRect visible = intersection(clip_, {0, 0, width_, height_});
    // Only box and ink are cut; inside and glyphs keep their full extent. An item whose box is
    // wholly clipped away is dropped.
    item.box = intersection(item.box, visible);
    item.ink = intersection(item.ink, visible);
    if (!is_empty(item.box)) {
        layout_.push_back(std::move(item));
    }
}

void Canvas::note_shape(IRect box, std::string_view what, std::string_view label) {
    // note() tests this too; testing here first avoids building the name when nothing is recorded.
    if (!recording_layout_) {
        return;
    }
    std::string name(what);
    if (!label.empty()) {
        name += ' ';
        name += label;
    }
    note({LayoutItem::Kind::shape, std::move(name), box, box});
}

void Canvas::note_outline(IRect rect, int width, std::string_view what, std::string_view label) {
    // Capped so no strip leaves rect: a 100 x 40 rect with width 3 puts its bottom strip at rect.y
    // + 37, and width 60 makes side 40. The strips overlap at the corners; a width of 0 or less
    // records nothing, as note() drops empty boxes.
    const int side = std::min({width, rect.w, rect.h});
    note_shape({rect.x, rect.y, rect.w, side}, what, label);
    note_shape({rect.x, rect.y + rect.h - side, rect.w, side}, what, label);
    note_shape({rect.x, rect.y, side, rect.h}, what, label);
    note_shape({rect.x + rect.w - side, rect.y, side, rect.h}, what, label);
}
