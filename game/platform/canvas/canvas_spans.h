// Pixel kernels of the canvas: runs of frame pixels blended with one colour or one image row.
// Internal to the canvas; any thread, on memory the caller owns.
#pragma once

#include <cstdint>

#include "platform/canvas/canvas.h"

namespace canvas_detail {

// round(x / 255) for 0 <= x <= 65535, exactly, without a division.
constexpr std::uint32_t div255_rounded(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Source-over of `color` onto `count` opaque pixels: out = round((src·a + dst·(255 − a)) / 255)
// per channel; the frame alpha stays 255.
void blend_span(std::uint32_t* dst, int count, Rgba color);

// blend_span for the pixels i in [0, count) whose bit first_bit + i of `on` is set (bit b is bit
// b % 8 of byte b / 8); the others stay as they are. Reads up to four bytes from the byte of
// each pixel's bit.
void blend_masked_span(std::uint32_t* dst, const std::uint8_t* on, int first_bit, int count,
                       Rgba color);

// Source-over of `count` straight-alpha image pixels, each alpha scaled by opacity / 255 first.
void blend_image_row(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint8_t opacity);

}  // namespace canvas_detail
