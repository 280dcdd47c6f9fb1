// The row walker: draws a batch of groups onto the frame, band of rows by band of rows.
// Internal to the canvas.
#pragma once

#include <cstdint>

#include "platform/canvas/canvas_helper.h"
#include "platform/canvas/canvas_shapes.h"

namespace canvas_detail {

// Blends each group of the batch onto the frame (stride in pixels), in order, as if it were
// first drawn on a transparent layer where each later shape replaces the pixels it covers.
// Scratch memory is per thread, so canvases on different threads do not share it. A large batch
// is shared with the helper thread (canvas_helper.h) when `sharing` allows, band by band; the
// pixels do not change.
void draw_batch(const ShapeBatch& batch, std::uint32_t* frame, int stride, Sharing sharing);

}  // namespace canvas_detail
