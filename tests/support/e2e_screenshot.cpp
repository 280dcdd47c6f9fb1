// Screenshot loading (SDL_image), pixel probes and text matching against the game's renderer.
#include "support/e2e_screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>

#include "platform/text/text.h"

namespace e2e {

namespace {

// Coordinates outside the rendered text count as fully transparent, which lets fit_text scan a box
// wider than the text. Alpha is the top byte of the pixel, so 0xFF102030 gives 255.
std::uint8_t alpha_at(const Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return 0;
    }
    return static_cast<std::uint8_t>(image.pixels[y * image.width + x] >> 24);
}

}  // namespace

std::optional<Screenshot> Screenshot::load(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        return std::nullopt;
    }
    // One fixed 32-bit layout whatever the file held; the shifts by 16, 8 and 0 below depend on
    // it.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.width_ = argb->w;
    shot.height_ = argb->h;
    shot.pixels_.reserve(static_cast<std::size_t>(argb->w) * argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // The pitch is in bytes and may exceed four times the width, so rows are found by byte
        // offset before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            const std::uint32_t p = row[x];
            shot.pixels_.push_back({static_cast<std::uint8_t>(p >> 16),
                                    static_cast<std::uint8_t>(p >> 8),
                                    static_cast<std::uint8_t>(p)});
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return shot;
}

Rgb Screenshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {};
    }
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

bool Screenshot::is(int x, int y, Rgb color, int tolerance) const {
    const Rgb p = at(x, y);
    return std::abs(p.r - color.r) <= tolerance && std::abs(p.g - color.g) <= tolerance &&
           std::abs(p.b - color.b) <= tolerance;
}

int Screenshot::count(IRect rect, Rgb color, int tolerance) const {
    int found = 0;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        for (int x = rect.x; x < rect.x + rect.w; ++x) {
            found += is(x, y, color, tolerance) ? 1 : 0;
        }
    }
    return found;
}

std::optional<PointF> Screenshot::centroid(IRect rect, Rgb color, int tolerance) const {
    double sum_x = 0;
    double sum_y = 0;
    int found = 0;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        for (int x = rect.x; x < rect.x + rect.w; ++x) {
            if (is(x, y, color, tolerance)) {
                sum_x += x;
                sum_y += y;
                ++found;
            }
        }
    }
    // Without a match the division below would be by zero.
    if (found == 0) {
        return std::nullopt;
    }
    return PointF{sum_x / found, sum_y / found};
}

TextFit fit_text(const Screenshot& shot, const std::string& text, int size_px, Rgb color,
                 const TextPlace& place) {
    TextFit fit;
    // Without an image the fit keeps glyph_pixels at 0, which good() rejects, so text that cannot
    // be rendered never counts as found.
    const Image* image = TextRenderer::shared().render(text, size_px, color);
    if (image == nullptr) {
        return fit;
    }
    // With x = 320 and an image 101 wide, a centred text starts at 320 - 50 = 270.
    const int left = place.centered ? place.x - image->width / 2 : place.x;
    // The box is at least as wide as the image, so no glyph pixel goes unchecked; the extra width
    // only serves to find stray pixels beside the text.
    const int box_width = std::max(place.box_width, image->width);
    const int box_left = place.centered ? place.x - box_width / 2 : place.x;
    for (int y = place.top; y < place.top + image->height; ++y) {
        for (int x = box_left; x < box_left + box_width; ++x) {
            const std::uint8_t alpha = alpha_at(*image, x - left, y - place.top);
            // Partly transparent edge pixels are in neither branch: they blend with a background
            // unknown here, so their colour proves nothing.
            if (alpha == 255) {
                ++fit.glyph_pixels;
                fit.missing_pixels += shot.is(x, y, color) ? 0 : 1;
            } else if (alpha == 0 && shot.is(x, y, color)) {
                ++fit.stray_pixels;
            }
        }
    }
    return fit;
}

std::optional<std::string> best_fitting_text(const Screenshot& shot,
                                             const std::vector<std::string>& candidates,
                                             int size_px, Rgb color, TextPlace place) {
    for (const std::string& candidate : candidates) {
        // Every candidate is judged over the width of the widest one. Otherwise "1" could fit a
        // shown "12" perfectly, the second digit lying outside its box. The place is a copy, so
        // the caller's stays as it was.
        place.box_width =
            std::max(place.box_width, TextRenderer::shared().measure(candidate, size_px).w + 4);
    }
    std::optional<std::string> best;
    TextFit best_fit;
    for (const std::string& candidate : candidates) {
        const TextFit fit = fit_text(shot, candidate, size_px, color, place);
        // The strict comparison keeps the earlier candidate on a tie.
        if (fit.glyph_pixels > 0 && (!best || fit.errors() < best_fit.errors())) {
            best = candidate;
            best_fit = fit;
        }
    }
    // The best may still be poor: with 200 glyph pixels, 6 errors pass and 7 do not.
    if (!best || !best_fit.good()) {
        return std::nullopt;
    }
    return best;
}

}  // namespace e2e
