// The canvas's layout record: what texts and the shapes that matter drew, for the layout check.
#include "platform/canvas.h"

void Canvas::record_layout(bool on) {
    recording_layout_ = on;
    layout_.clear();
}

void Canvas::note(LayoutItem item) {
    if (!recording_layout_) {
        return;
    }
    const IRect visible = intersection(clip_, {0, 0, width_, height_});
    item.box = intersection(item.box, visible);
    item.ink = intersection(item.ink, visible);
    if (!is_empty(item.box)) {
        layout_.push_back(std::move(item));
    }
}

void Canvas::note_shape(IRect box, std::string_view what, std::string_view label) {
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
