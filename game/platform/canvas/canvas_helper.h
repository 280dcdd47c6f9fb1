// A second thread that helps the canvas draw: a flush hands it the same work the flushing thread
// does, and both take pieces (halves of the queue to turn into shapes, then bands of rows) from a
// shared counter until none is left. Internal to the canvas.
#pragma once

#include <cstdint>

namespace canvas_detail {

// Whether a canvas's work may be shared with the helper thread (Canvas::share_drawing).
enum class Sharing : std::uint8_t { allowed, alone };

// Runs work(context) on the calling thread and, at the same time, on the helper thread when it
// is free; returns once neither runs it any more. work must be safe to run twice at once and
// must share its work out itself (each call takes what the other has not), so the result is the
// same whether the helper joins, joins late or not at all. With Sharing::alone, with one drawing
// thread set, with the helper busy for another canvas, or when the helper cannot start, the
// caller runs it alone. Never waits on anything but the helper finishing the piece it took.
void run_shared(void (*work)(void*), void* context, Sharing sharing);

// How many times the helper thread has run a piece of work since the start; for the tests.
std::uint64_t helper_runs();

}  // namespace canvas_detail
