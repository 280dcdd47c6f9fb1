// The layout check: reads a frame's layout record (Canvas::record_layout) and says what a player
// could not read. Two texts collide when anything drawn after a text covers its glyphs: another
// text or its outline, or a shape that matters (a button, a bar, a dot). A label must stay inside
// its bounds (a button within its outline). What lies beneath a cover (a layer over the whole
// frame, as the pause screen lays) is not compared with what is drawn over it.
//
// Over the play scene a text must also stand out: its contrast with what rings its glyphs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

// Relative luminance (0 to 1) of a colour, as WCAG defines it.
double luminance(Rgb c);

// Each collision in the record, naming both parties and their boxes; empty when none.
std::vector<std::string> layout_faults(std::span<const LayoutItem> items);

// The contrast ratio (1 to 21, as WCAG defines it from relative luminance) between a text's
// colour and the median luminance of the frame's pixels that ring its glyphs: those within
// TextRenderer::OUTLINE_PX of a solid glyph pixel that the glyphs leave uncovered. The median,
// so that a shape drawn over part of the ring (the ship's body under its combo label) does not
// decide it.
double text_contrast(const Canvas& frame, const LayoutItem& text);

// Least contrast a text over the play scene needs: that of the menus' dim text on their dark
// background is 3.5.
inline constexpr double MIN_TEXT_CONTRAST = 3.0;

// The texts of the top layer (after the last cover), labels aside, whose contrast is below
// MIN_TEXT_CONTRAST, each with its contrast and box; empty when none.
std::vector<std::string> faint_texts(const Canvas& frame, std::span<const LayoutItem> items);

// "text \"MID\" at (563,371 53x21)", for messages.
std::string describe(const LayoutItem& item);
