// Anti-aliased text in the game's default font (FreeSans Bold, found through fontconfig) at a
// size in pixels, with the system font "Arial" as the fallback. Rendered texts are cached, so a
// text drawn every frame is rendered once. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/canvas.h"

struct TextSize {
    int w = 0;
    int h = 0;
};

class TextRenderer {
  public:
    // Which fonts a text may use: the default font, then "Arial"; or the default font only.
    enum class Fallback { Allowed, None };

    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The text rendered at size_px in color (straight alpha). An empty text gives width 0 and the
    // font's line height. Returns nullptr when no font could be loaded for that size.
    const Image* render(std::string_view text, int size_px, Rgb color,
                        Fallback fallback = Fallback::Allowed);
    // Size of the rendered text; {0, 0} when no font could be loaded.
    TextSize measure(std::string_view text, int size_px, Fallback fallback = Fallback::Allowed);

    // Draws the text with its top-left corner at (x, y); returns its size.
    TextSize draw(Canvas& canvas, std::string_view text, int size_px, Rgb color, int x, int y,
                  std::uint8_t opacity = 255, Fallback fallback = Fallback::Allowed);
    // Draws the text with its left edge at center_x - width // 2 and its top at y.
    TextSize draw_centered_x(Canvas& canvas, std::string_view text, int size_px, Rgb color,
                             int center_x, int y, std::uint8_t opacity = 255);
    // Draws the text with its box centred on (center_x, center_y), halves by floor division.
    TextSize draw_centered(Canvas& canvas, std::string_view text, int size_px, Rgb color,
                           int center_x, int center_y, std::uint8_t opacity = 255,
                           Fallback fallback = Fallback::Allowed);

    // Font files found at construction ("" when none).
    const std::string& default_font_path() const { return default_path_; }
    const std::string& fallback_font_path() const { return fallback_path_; }

    // The process-wide renderer used by all game drawing.
    static TextRenderer& shared();

  private:
    struct Font;
    Font* font_for(int size_px, Fallback fallback);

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
};
