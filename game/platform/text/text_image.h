// Pixel work on rendered texts (straight-alpha images): the dark outline around glyphs and the
// box of the pixels a text covers. Any thread.
#pragma once

#include "platform/canvas/canvas.h"

// The glyphs over an opaque ring of `dark`: every pixel within `radius` of a glyph pixel (a
// disc, so corners stay round) takes the strongest alpha of the glyph pixels in reach, and the
// glyphs are blended over it. The image grows by `radius` on every side.
Image outlined_image(const Image& glyphs, int radius, Rgb dark);

// The box of the pixels with alpha above 0, in image coordinates; empty for a blank image.
IRect ink_box(const Image& image);
