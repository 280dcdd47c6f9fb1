// How real coordinates become pixels (the one rule every primitive follows):
//
// - Pixel (i, j) is the unit square centred on the real point (i, j). A filled shape covers the
//   pixel when it covers that centre. So the integer rectangle (x, y, w, h) covers columns
//   x .. x+w-1 and rows y .. y+h-1, and so does the polygon with its four corners as vertices.
// - Edges (polygons, lines, outlines) use the nonzero winding rule and the top-left rule: row j
//   meets an edge with upper end (x0, y0) and lower end (x1, y1) when y0 <= j < y1, at
//   x = x0 + (j - y0) * ((x1 - x0) / (y1 - y0)), and pixel i lies inside when the windings of
//   the crossings at x <= i add up to nonzero. A centre exactly on an edge belongs to the shape
//   on its right or below, so shapes sharing an edge neither overlap nor leave a gap.
// - A line of width w (below 1 counts as 1) is the quad from ± n, to ± n, with n normal to the
//   line and |n| = w / 2 (butt ends); a zero-length line is the w x w square around its point.
// - A polygon outline of width w is the union of its edges drawn as such lines and a disc of
//   diameter w on every vertex: every pixel whose centre lies within w / 2 of the outline.
// - A filled circle covers the pixels with (i - cx)^2 + (j - cy)^2 <= r^2, and for any r > 0
//   also the pixel holding the centre, (floor(cx + 1/2), floor(cy + 1/2)), so a star of radius
//   0.2 still shows. A circle outline covers r - w < distance <= r; r <= 0 draws nothing.
// - A ring field is integer too: ring k covers the pixels (i, j) with
//   (k·s - w)^2 < (i - cx)^2 + (j - cy)^2 <= (k·s)^2, as a circle outline of radius k·s and width
//   w around the pixel (cx, cy) covers them.
// - Rectangles are integer. The corner radius c is clamped to [0, min(w, h) / 2]; a pixel of a
//   corner square is covered when its centre lies within c of the point c - 1/2 inside both
//   edges. A rectangle outline of width w is the rectangle minus the one shrunk by w on every
//   side with corner radius max(0, c - w); from w >= min(w, h) / 2 (floor) it is the whole
//   rectangle.
// - Nothing is drawn for coordinates, radii or widths that are NaN or infinite, and nothing
//   ever outside the clip rectangle. Polygons reaching beyond 2^20 px are cut at that box
//   first; stroke widths above 2^21 px are capped. Integer maths is 64-bit, so no size
//   overflows.
// - Blending: out = round((src * a + dst * (255 - a)) / 255) per channel, exactly; the frame's
//   alpha stays 255.
//
// Primitives are queued as plain command records, each with the clip rectangle set when it
// was drawn, and an end-of-group record closes each layer or lone primitive. A flush turns the
// finished groups into shapes (a long queue in two halves at once) and draws them band by band:
// a band of rows then stays in cache while all ~1,500 groups of a play frame pass over it,
// instead of every group streaming the whole frame through memory.
#include "platform/canvas/canvas.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/canvas/canvas_helper.h"
#include "platform/canvas/canvas_raster.h"
#include "platform/canvas/canvas_rings.h"
#include "platform/canvas/canvas_shapes.h"

using canvas_detail::ClipBox;
using canvas_detail::ShapeBatch;

namespace {

enum class CommandKind : std::uint8_t {
    fill_polygon,
    polygon_outline,
    line,
    fill_circle,
    circle_outline,
    fill_rect,
    rect_outline,
    ring_field,
    end_group,
};

// One queued primitive; polygons are followed by point_count PointF in the byte stream, ring
// fields by alpha_count opacities.
struct Command {
    CommandKind kind = CommandKind::line;
    Rgba color;
    ClipBox clip;
    PointF from, to;  // line ends; from is also a circle's centre
    double width = 0;
    double radius = 0;
    IRect rect;
    int rect_width = 0;
    int corner_radius = 0;
    const canvas_detail::RingMask* ring_mask = nullptr;
    std::uint32_t point_count = 0;
    std::uint32_t alpha_count = 0;
};

// What follows a command in the byte stream.
struct Payload {
    std::span<const PointF> points;
    std::span<const std::uint8_t> alphas;
};

// A payload read back out of the byte stream.
struct PayloadCopy {
    std::vector<PointF> points;
    std::vector<std::uint8_t> alphas;
    Payload view() const { return {points, alphas}; }
};

constexpr std::uint32_t OPAQUE = 0xFF000000;
// A longer queue is drawn as soon as its group is finished, which bounds its memory.
constexpr std::size_t MAX_QUEUED_BYTES = 1 << 20;

void add_to_batch(ShapeBatch& batch, const Command& c, Payload payload) {
    const std::span<const PointF> points = payload.points;
    using namespace canvas_detail;
    // A clear primitive that opens its group blends to the very pixels beneath it and hides
    // nothing drawn before it, so it is left out (a far tunnel ring's interior, say).
    if (c.kind != CommandKind::end_group && c.color.a == 0 && batch.group_is_empty()) {
        return;
    }
    switch (c.kind) {
        case CommandKind::fill_polygon:
            add_fill_polygon(batch, points, c.color, c.clip);
            break;
        case CommandKind::polygon_outline:
            add_polygon_outline(batch, points, c.width, c.color, c.clip);
            break;
        case CommandKind::line:
            add_line(batch, c.from, c.to, c.width, c.color, c.clip);
            break;
        case CommandKind::fill_circle:
            add_fill_circle(batch, c.from, c.radius, c.color, c.clip);
            break;
        case CommandKind::circle_outline:
            add_circle_outline(batch, c.from, c.radius, c.width, c.color, c.clip);
            break;
        case CommandKind::fill_rect:
            add_fill_rect(batch, c.rect, c.corner_radius, c.color, c.clip);
            break;
        case CommandKind::rect_outline:
            add_rect_outline(batch, c.rect, c.rect_width, c.corner_radius, c.color, c.clip);
            break;
        case CommandKind::ring_field:
            add_ring_field(batch, *c.ring_mask, Rgb{c.color.r, c.color.g, c.color.b},
                           payload.alphas, c.clip);
            break;
        case CommandKind::end_group:
            batch.end_group();
            break;
    }
}

// The calling thread's batch, emptied.
ShapeBatch& scratch_batch() {
    thread_local ShapeBatch batch;
    batch.clear();
    return batch;
}

// The command at `at` of the queue, with what follows it read into `payload` when given;
// returns where the next command starts.
std::size_t read_command(const std::uint8_t* queue, std::size_t at, Command& command,
                         PayloadCopy* payload) {
    std::memcpy(&command, queue + at, sizeof(Command));
    at += sizeof(Command);
    const std::size_t point_bytes = command.point_count * sizeof(PointF);
    if (payload != nullptr) {
        payload->points.resize(command.point_count);
        if (point_bytes > 0) {
            std::memcpy(payload->points.data(), queue + at, point_bytes);
        }
        payload->alphas.assign(queue + at + point_bytes,
                               queue + at + point_bytes + command.alpha_count);
    }
    return at + point_bytes + command.alpha_count;
}

void add_commands(const std::uint8_t* queue, std::size_t begin, std::size_t end,
                  ShapeBatch& batch) {
    thread_local PayloadCopy payload;
    for (std::size_t at = begin; at < end;) {
        Command command;
        at = read_command(queue, at, command, &payload);
        add_to_batch(batch, command, payload.view());
    }
}

// Below this many queued bytes (a text, a few buttons), waking the helper thread costs more than
// building half the shapes saves.
constexpr std::size_t MIN_SHARED_BUILD_BYTES = 64 * 1024;

// About how long turning the command into shapes takes, in units of a line's quad: an outline
// has a quad and a join for every point, a filled polygon an edge.
std::size_t build_weight(const Command& command) {
    switch (command.kind) {
        case CommandKind::polygon_outline:
            return 2 * std::size_t{command.point_count};
        case CommandKind::fill_polygon:
            return command.point_count / 4 + 1;
        case CommandKind::end_group:
            return 0;
        default:
            return 1;
    }
}

// Where the second half of the queue's groups starts: the first group's end at or past half of
// the queue's building, or `end` when there is none before the end.
std::size_t middle_group_end(const std::uint8_t* queue, std::size_t end) {
    std::size_t total = 0;
    for (std::size_t at = 0; at < end;) {
        Command command;
        at = read_command(queue, at, command, nullptr);
        total += build_weight(command);
    }
    std::size_t done = 0;
    for (std::size_t at = 0; at < end;) {
        Command command;
        at = read_command(queue, at, command, nullptr);
        done += build_weight(command);
        if (command.kind == CommandKind::end_group && 2 * done >= total) {
            return at;
        }
    }
    return end;
}

// The two halves of a queue's groups, each turned into its own batch by whichever thread takes
// it first.
struct HalvesJob {
    const std::uint8_t* queue = nullptr;
    std::array<std::size_t, 3> bounds{};
    std::array<ShapeBatch*, 2> batches{};
    std::atomic<int> next_half{0};
};

void build_halves(void* context) {
    HalvesJob& job = *static_cast<HalvesJob*>(context);
    for (int half = job.next_half.fetch_add(1, std::memory_order_relaxed); half < 2;
         half = job.next_half.fetch_add(1, std::memory_order_relaxed)) {
        add_commands(job.queue, job.bounds[half], job.bounds[half + 1], *job.batches[half]);
    }
}

// The shapes of the queue's first `end` bytes, in the calling thread's batch. A long queue is
// built in two halves at once, which are then joined: a batch built in pieces is the batch
// built in one go.
ShapeBatch& build_shapes(const std::uint8_t* queue, std::size_t end,
                         canvas_detail::Sharing sharing) {
    ShapeBatch& batch = scratch_batch();
    thread_local ShapeBatch second_half;
    if (end < MIN_SHARED_BUILD_BYTES) {
        add_commands(queue, 0, end, batch);
        return batch;
    }
    second_half.clear();
    HalvesJob job;
    job.queue = queue;
    job.bounds = {0, middle_group_end(queue, end), end};
    job.batches = {&batch, &second_half};
    canvas_detail::run_shared(build_halves, &job, sharing);
    batch.append(second_half);
    return batch;
}

}  // namespace

struct Canvas::Impl {
    static canvas_detail::Sharing sharing(const Canvas& canvas) {
        return canvas.share_drawing_ ? canvas_detail::Sharing::allowed
                                     : canvas_detail::Sharing::alone;
    }

    static ClipBox clip_box(const Canvas& canvas) {
        const IRect& c = canvas.clip_;
        return ClipBox{c.x, c.y, c.x + c.w, c.y + c.h};
    }

    // Queues the command; outside a layer it is a group of its own.
    static void submit(Canvas& canvas, Command command, Payload payload = {}) {
        command.clip = clip_box(canvas);
        command.point_count = static_cast<std::uint32_t>(payload.points.size());
        command.alpha_count = static_cast<std::uint32_t>(payload.alphas.size());
        append(canvas.queue_, command, payload);
        if (!canvas.layer_open_) {
            end_group(canvas);
        }
    }

    // Queues a command that belongs to no layer: while one is open, the command is drawn at once,
    // under the layer that is still queued.
    static void submit_outside_layers(Canvas& canvas, Command command, Payload payload = {}) {
        if (!canvas.layer_open_) {
            submit(canvas, command, payload);
            return;
        }
        flush(canvas);
        command.clip = clip_box(canvas);
        ShapeBatch& batch = scratch_batch();
        add_to_batch(batch, command, payload);
        batch.end_group();
        canvas_detail::draw_batch(batch, canvas.pixels_.data(), canvas.width_, sharing(canvas));
    }

    // The mask of a ring field of this geometry on this canvas, made on first use. A few are
    // kept; before more are made, what is queued is drawn, so no queued field loses its mask.
    static const canvas_detail::RingMask* ring_mask(const Canvas& canvas,
                                                    canvas_detail::RingGeometry geometry) {
        constexpr std::size_t KEPT_MASKS = 4;
        for (const auto& mask : canvas.ring_masks_) {
            if (mask->geometry == geometry) {
                return mask.get();
            }
        }
        if (canvas.ring_masks_.size() >= KEPT_MASKS) {
            flush(canvas);
            canvas.ring_masks_.clear();
        }
        canvas.ring_masks_.push_back(
            canvas_detail::make_ring_mask(geometry, canvas.width_, canvas.height_));
        return canvas.ring_masks_.back().get();
    }

    static void end_group(Canvas& canvas) {
        Command end;
        end.kind = CommandKind::end_group;
        append(canvas.queue_, end, {});
        canvas.finished_bytes_ = canvas.queue_.size();
        if (canvas.finished_bytes_ > MAX_QUEUED_BYTES) {
            flush(canvas);
        }
    }

    static void append(std::vector<std::uint8_t>& queue, const Command& command, Payload payload) {
        const std::size_t at = queue.size();
        const std::size_t point_bytes = payload.points.size_bytes();
        queue.resize(at + sizeof(Command) + point_bytes + payload.alphas.size());
        std::uint8_t* out = queue.data() + at;
        std::memcpy(out, &command, sizeof(Command));
        if (point_bytes > 0) {
            std::memcpy(out + sizeof(Command), payload.points.data(), point_bytes);
        }
        if (!payload.alphas.empty()) {
            std::memcpy(out + sizeof(Command) + point_bytes, payload.alphas.data(),
                        payload.alphas.size());
        }
    }

    // Draws the finished groups and then the image, if any; the open layer's commands stay
    // queued.
    static void flush(const Canvas& canvas, const canvas_detail::ImageBlit* blit = nullptr) {
        if (canvas.finished_bytes_ == 0 && blit == nullptr) {
            return;
        }
        ShapeBatch& batch =
            build_shapes(canvas.queue_.data(), canvas.finished_bytes_, sharing(canvas));
        if (blit != nullptr) {
            canvas_detail::add_image(batch, *blit, clip_box(canvas));
        }
        canvas_detail::draw_batch(batch, canvas.pixels_.data(), canvas.width_, sharing(canvas));
        canvas.queue_.erase(
            canvas.queue_.begin(),
            canvas.queue_.begin() + static_cast<std::ptrdiff_t>(canvas.finished_bytes_));
        canvas.finished_bytes_ = 0;
    }
};

Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_, OPAQUE),
      clip_{0, 0, width_, height_} {}

std::uint32_t* Canvas::pixels() {
    Impl::flush(*this);
    return pixels_.data();
}

const std::uint32_t* Canvas::pixels() const {
    Impl::flush(*this);
    return pixels_.data();
}

std::uint32_t Canvas::pixel(int x, int y) const {
    Impl::flush(*this);
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

Rgb Canvas::rgb_at(int x, int y) const {
    const std::uint32_t p = pixel(x, y);
    return Rgb{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
               static_cast<std::uint8_t>(p)};
}

void Canvas::fill(Rgb color) {
    if (recording_layout_ && clip_ == IRect{0, 0, width_, height_}) {
        note({LayoutItem::Kind::cover, "full-window fill", clip_, clip_});
    }
    Command command;
    command.kind = CommandKind::fill_rect;
    command.color = Rgba(color);
    command.rect = clip_;
    Impl::submit_outside_layers(*this, command);
}

void Canvas::share_drawing(bool on) {
    share_drawing_ = on;
}

void Canvas::set_clip(IRect rect) {
    const std::int64_t x0 = std::clamp<std::int64_t>(rect.x, 0, width_);
    const std::int64_t y0 = std::clamp<std::int64_t>(rect.y, 0, height_);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{rect.x} + rect.w, x0, width_);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{rect.y} + rect.h, y0, height_);
    clip_ = IRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                  static_cast<int>(y1 - y0)};
}

void Canvas::clear_clip() {
    clip_ = IRect{0, 0, width_, height_};
}

void Canvas::begin_layer() {
    layer_open_ = true;
}

void Canvas::end_layer() {
    if (layer_open_) {
        layer_open_ = false;
        Impl::end_group(*this);
    }
}

void Canvas::fill_polygon(std::span<const PointF> points, Rgba color) {
    Command command;
    command.kind = CommandKind::fill_polygon;
    command.color = color;
    Impl::submit(*this, command, Payload{points, {}});
}

void Canvas::polygon_outline(std::span<const PointF> points, double width, Rgba color) {
    Command command;
    command.kind = CommandKind::polygon_outline;
    command.color = color;
    command.width = width;
    Impl::submit(*this, command, Payload{points, {}});
}

void Canvas::line(PointF from, PointF to, double width, Rgba color) {
    Command command;
    command.kind = CommandKind::line;
    command.color = color;
    command.from = from;
    command.to = to;
    command.width = width;
    Impl::submit(*this, command);
}

void Canvas::fill_circle(PointF center, double radius, Rgba color) {
    Command command;
    command.kind = CommandKind::fill_circle;
    command.color = color;
    command.from = center;
    command.radius = radius;
    Impl::submit(*this, command);
}

void Canvas::circle_outline(PointF center, double radius, double width, Rgba color) {
    Command command;
    command.kind = CommandKind::circle_outline;
    command.color = color;
    command.from = center;
    command.radius = radius;
    command.width = width;
    Impl::submit(*this, command);
}

void Canvas::fill_rect(IRect rect, Rgba color, int corner_radius) {
    const IRect frame{0, 0, width_, height_};
    if (recording_layout_ && intersection(rect, frame) == frame && clip_ == frame) {
        note({LayoutItem::Kind::cover, "full-window layer", frame, frame});
    }
    Command command;
    command.kind = CommandKind::fill_rect;
    command.color = color;
    command.rect = rect;
    command.corner_radius = corner_radius;
    Impl::submit(*this, command);
}

void Canvas::rect_outline(IRect rect, int width, Rgba color, int corner_radius) {
    Command command;
    command.kind = CommandKind::rect_outline;
    command.color = color;
    command.rect = rect;
    command.rect_width = width;
    command.corner_radius = corner_radius;
    Impl::submit(*this, command);
}

void Canvas::ring_field(int cx, int cy, int spacing, int width, Rgb color,
                        std::span<const std::uint8_t> alphas) {
    constexpr int GUARD = 1 << 20;
    if (spacing < 1 || spacing > GUARD || width < 1 || width > spacing || alphas.size() < 2 ||
        cx < -GUARD || cx > GUARD || cy < -GUARD || cy > GUARD) {
        return;
    }
    Command command;
    command.kind = CommandKind::ring_field;
    command.color = Rgba(color);
    command.ring_mask = Impl::ring_mask(*this, {cx, cy, spacing, width});
    Impl::submit_outside_layers(*this, command, Payload{{}, alphas});
}

void Canvas::blit(const Image& image, int x, int y, std::uint8_t opacity) {
    // Drawn in the same pass over the frame as the groups queued before it.
    const canvas_detail::ImageBlit blit{&image, x, y, opacity};
    Impl::flush(*this, &blit);
}
