// Anti-aliased text in the game's default font (FreeSans Bold, found through fontconfig) at a
// size in pixels, with the system font "Arial" as the fallback. Rendered texts are cached, so a
// text drawn every frame is rendered once. Every drawn text notes its boxes in the canvas's
// layout record (Canvas::record_layout). Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/canvas/canvas.h"

struct TextSize {
    int w = 0;
    int h = 0;
};

// A text's colour, and whether a dark outline rings its glyphs so that it stands out on any
// background (the texts over the play scene). A plain colour converts to a text without one.
struct TextInk {
    Rgb color;
    bool outlined = false;
    constexpr TextInk(Rgb color_, bool outlined_ = false) : color(color_), outlined(outlined_) {}
};

// The text in `color` with the dark outline.
constexpr TextInk outlined(Rgb color) {
    return TextInk(color, true);
}

// A translucent copy of a text, offset from it, for a glow.
struct GlowCopy {
    int dx;
    int dy;
    std::uint8_t opacity;
};

class TextRenderer {
  public:
    // Which fonts a text may use: the default font, then "Arial"; or the default font only.
    enum class Fallback { Allowed, None };
    // Width of the dark outline around outlined glyphs, in pixels.
    static constexpr int OUTLINE_PX = 2;

    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The text rendered at size_px (straight alpha); an outlined text is OUTLINE_PX larger on
    // every side. An empty text gives width 0 and the font's line height. Returns nullptr when
    // no font could be loaded for that size.
    const Image* render(std::string_view text, int size_px, TextInk ink,
                        Fallback fallback = Fallback::Allowed);
    // Size of the rendered text without any outline; {0, 0} when no font could be loaded.
    TextSize measure(std::string_view text, int size_px, Fallback fallback = Fallback::Allowed);

    // Draws the text with its top-left corner at (x, y); returns its size (without outline).
    TextSize draw(Canvas& canvas, std::string_view text, int size_px, TextInk ink, int x, int y,
                  std::uint8_t opacity = 255, Fallback fallback = Fallback::Allowed);
    // Draws the text with its left edge at center_x - width // 2 and its top at y.
    TextSize draw_centered_x(Canvas& canvas, std::string_view text, int size_px, TextInk ink,
                             int center_x, int y, std::uint8_t opacity = 255);
    // Draws the text with its box centred on (center_x, center_y), halves by floor division.
    TextSize draw_centered(Canvas& canvas, std::string_view text, int size_px, TextInk ink,
                           int center_x, int center_y, std::uint8_t opacity = 255,
                           Fallback fallback = Fallback::Allowed);
    // Draws the glow copies, then the text itself, each centred as draw_centered does on
    // (center_x + dx, center_y + dy); the layout record sees them as one text.
    TextSize draw_centered_glowing(Canvas& canvas, std::string_view text, int size_px, Rgb color,
                                   int center_x, int center_y, std::span<const GlowCopy> glow);
    // A label inside `area` (a button within its outline): centred on the area's centre as
    // draw_centered does, at fitting_size(text, max_size_px, area); noted as bound to the area.
    TextSize draw_label(Canvas& canvas, std::string_view text, int max_size_px, TextInk ink,
                        IRect area);
    // The largest whole size up to max_size_px at which the text, centred in `area`, keeps its
    // glyphs LABEL_SPARE_PX clear of every edge; MIN_LABEL_PX when none does.
    int fitting_size(std::string_view text, int max_size_px, IRect area);
    static constexpr int LABEL_SPARE_PX = 3;
    static constexpr int MIN_LABEL_PX = 8;

    // Font files found at construction ("" when none).
    const std::string& default_font_path() const { return default_path_; }
    const std::string& fallback_font_path() const { return fallback_path_; }

    // The process-wide renderer used by all game drawing.
    static TextRenderer& shared();

  private:
    // Texts are measured (and labels fitted) by rendering them; the game's most common text
    // colour, so that a measured text is usually already cached when it is drawn.
    static constexpr Rgb MEASURE_COLOR{220, 220, 255};

    struct Font;
    Font* font_for(int size_px, Fallback fallback);
    TextSize size_of(std::string_view text, int size_px, Rgb color, Fallback fallback);
    // Blits the text with its unoutlined top-left at (x, y) and notes it in the layout record
    // with `inside` as its bounds; returns its size without outline.
    TextSize place(Canvas& canvas, std::string_view text, int size_px, TextInk ink, int x, int y,
                   std::uint8_t opacity, Fallback fallback, IRect inside = {});
    // The layout item of a text whose glyph image lies at `glyphs`.
    static LayoutItem text_item(std::string_view text, int size_px, TextInk ink, const Image& plain,
                                IRect glyphs);

    using CacheKey = std::tuple<std::string, int, std::uint32_t, int>;
    struct CacheEntry {
        Image image;
        std::list<CacheKey>::iterator age;
    };

    std::string default_path_;
    std::string fallback_path_;
    std::map<std::pair<int, int>, std::unique_ptr<Font>> fonts_;
    std::map<CacheKey, CacheEntry> cache_;
    std::list<CacheKey> ages_;  // most recently used first
    std::map<std::tuple<std::string, int, int, int>, int> fitted_sizes_;
};
