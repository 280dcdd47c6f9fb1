// The row walker: draws one group of shapes onto the frame, row by row. Internal to the canvas.
#pragma once

#include <cstdint>

#include "platform/canvas_shapes.h"

namespace canvas_detail {

// Blends the group onto the frame (stride in pixels) as if it were first drawn on a
// transparent layer where each later shape replaces the pixels it covers. Scratch memory is
// per thread, so canvases on different threads do not share it.
void draw_group(const Group& group, std::uint32_t* frame, int stride);

}  // namespace canvas_detail
