// Font lookup through fontconfig, rendering through SDL_ttf, the cache of rendered texts (the
// outlined ones made from the plain ones), and drawing with the layout record's notes.
#include "platform/text/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "platform/text/text_image.h"

namespace {

// Turns strings into pixel images and blits them, keeping finished images so that repeated texts
// cost a lookup. The drawing methods work out a top-left corner, by way of size_of when centring,
// and pass it to place, which gets the image from render, notes the text if the canvas records its
// layout, and blits. render takes fonts from font_for and builds an outlined image from the plain
// one, which gets its own cache entry. The map cache_ and the list ages_ hold the same keys and
// must change together; the image pointers render returns last only until their entry is evicted.
constexpr std::size_t CACHE_CAPACITY = 512;
// The outline is dark and opaque: the darkest colour stands out most against the bright
// tunnel behind the play scene's texts, whatever their own colour.
constexpr Rgb OUTLINE_COLOR{0, 0, 0};

// Asks fontconfig for the font file of a pattern such as "FreeSans:bold"; "" when the match is
// not of the requested family (fontconfig always answers with some font).
std::string find_font_file(const char* pattern, const char* expected_family_prefix) {
    if (!FcInit()) {
        return {};
    }
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (pat == nullptr) {
        return {};
    }
    // Both substitutions have to be applied before FcFontMatch: they add the user's configured
    // rules and fill in the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string path;
    if (match != nullptr) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        // The strings obtained here belong to match, so the path is copied out before match is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
            std::string family_name(reinterpret_cast<const char*>(family));
            // The family must start with the prefix; a null prefix accepts whatever fontconfig
            // offers, as the Arial lookup does.
            if (expected_family_prefix == nullptr ||
                family_name.rfind(expected_family_prefix, 0) == 0) {
                path = reinterpret_cast<const char*>(file);
            }
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

// Gives an empty image when the conversion fails. The caller keeps ownership of surface; only the
// converted copy is freed here.
Image to_image(SDL_Surface* surface) {
    Image image;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb == nullptr) {
        return image;
    }
    image.width = argb->w;
    image.height = argb->h;
    image.pixels.resize(static_cast<std::size_t>(argb->w) * argb->h);
    SDL_LockSurface(argb);
    // Copied row by row because pitch counts bytes and may include padding: a row 5 pixels wide
    // uses 20 bytes, yet the next may start 32 bytes on.
    for (int y = 0; y < argb->h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * argb->pitch);
        std::copy(row, row + argb->w,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * argb->w);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return image;
}

}  // namespace

// A null handle is a valid state: it records that no font could be opened for a size.
struct TextRenderer::Font {
    TTF_Font* handle = nullptr;
    ~Font() {
        if (handle != nullptr) {
            TTF_CloseFont(handle);
        }
    }
};

TextRenderer::TextRenderer()
    : default_path_(find_font_file("FreeSans:bold", "FreeSans")),
      fallback_path_(find_font_file("Arial", nullptr)) {
    if (TTF_WasInit() == 0) {
        TTF_Init();
    }
}

// Defined here, where Font is a complete type, because destroying the unique_ptrs in fonts_ needs
// its destructor.
TextRenderer::~TextRenderer() = default;

TextRenderer& TextRenderer::shared() {
    // Never destroyed: fonts must outlive every static drawing user until exit.
    static TextRenderer* renderer = new TextRenderer();
    return *renderer;
}

// Opens a font once per size and fallback choice and keeps it in fonts_, which owns it. Failures
// are stored too, so a font that can't be opened is not tried again on each frame.
TextRenderer::Font* TextRenderer::font_for(int size_px, Fallback fallback) {
    if (size_px <= 0) {
        return nullptr;
    }
    const int key_fallback = fallback == Fallback::Allowed ? 1 : 0;
    auto key = std::make_pair(size_px, key_fallback);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) {
        return found->second->handle != nullptr ? found->second.get() : nullptr;
    }
    auto font = std::make_unique<Font>();
    if (!default_path_.empty()) {
        font->handle = TTF_OpenFont(default_path_.c_str(), size_px);
    }
    if (font->handle == nullptr && fallback == Fallback::Allowed && !fallback_path_.empty()) {
        font->handle = TTF_OpenFont(fallback_path_.c_str(), size_px);
    }
    Font* result = font->handle != nullptr ? font.get() : nullptr;
    fonts_.emplace(key, std::move(font));
    return result;
}

const Image* TextRenderer::render(std::string_view text, int size_px, TextInk ink,
                                  Fallback fallback) {
    const Rgb color = ink.color;
    // Colour and outline share one number, so they are told apart in the key: {220, 220, 255}
    // packs to 0x00DCDCFF plain and 0x01DCDCFF outlined.
    const std::uint32_t packed = (std::uint32_t{ink.outlined} << 24) |
                                 (std::uint32_t{color.r} << 16) | (std::uint32_t{color.g} << 8) |
                                 color.b;
    CacheKey key{std::string(text), size_px, packed, fallback == Fallback::Allowed ? 1 : 0};
    auto found = cache_.find(key);
    if (found != cache_.end()) {
        // splice moves the node to the front without invalidating the iterator kept in the cache
        // entry.
        ages_.splice(ages_.begin(), ages_, found->second.age);
        return &found->second.image;
    }
    Image image;
    if (ink.outlined) {
        // Passing a bare Rgb converts to an ink without outline, so this recursion goes one level
        // deep. The glyphs are used at once, before the eviction below could drop them.
        const Image* glyphs = render(text, size_px, color, fallback);
        if (glyphs == nullptr) {
            return nullptr;
        }
        image = outlined_image(*glyphs, OUTLINE_PX, OUTLINE_COLOR);
    } else {
        Font* font = font_for(size_px, fallback);
        if (font == nullptr) {
            return nullptr;
        }
        if (text.empty()) {
            image.height = TTF_FontHeight(font->handle);
        } else {
            // A string_view need not end in a null character, which the C function relies on.
            const std::string owned(text);
            SDL_Surface* surface = TTF_RenderUTF8_Blended(
                font->handle, owned.c_str(), SDL_Color{color.r, color.g, color.b, 255});
            if (surface == nullptr) {
                return nullptr;
            }
            image = to_image(surface);
            SDL_FreeSurface(surface);
        }
    }
    // The map entry goes first, since the list's last node holds the key needed to find it. Failed
    // renders have returned by now, so they neither evict nor get cached.
    if (cache_.size() >= CACHE_CAPACITY) {
        cache_.erase(ages_.back());
        ages_.pop_back();
    }
    // The key is copied into the list before it is moved into the map, and the entry needs the new
    // node's position.
    ages_.push_front(key);
    auto inserted = cache_.emplace(std::move(key), CacheEntry{std::move(image), ages_.begin()});
    return &inserted.first->second.image;
}

TextSize TextRenderer::measure(std::string_view text, int size_px, Fallback fallback) {
    return size_of(text, size_px, MEASURE_COLOR, fallback);
}

// Measuring renders and caches the text; taking the colour it will be drawn in lets the draw that
// follows reuse that image.
TextSize TextRenderer::size_of(std::string_view text, int size_px, Rgb color, Fallback fallback) {
    const Image* image = render(text, size_px, color, fallback);
    return image != nullptr ? TextSize{image->width, image->height} : TextSize{};
}

// The plain image is fetched even for outlined text, because the returned size and the noted box
// leave the outline out.
TextSize TextRenderer::place(Canvas& canvas, std::string_view text, int size_px, TextInk ink, int x,
                             int y, std::uint8_t opacity, Fallback fallback, IRect inside) {
    const Image* plain = render(text, size_px, ink.color, fallback);
    if (plain == nullptr) {
        return {};
    }
    const TextSize size{plain->width, plain->height};
    if (canvas.recording_layout()) {
        LayoutItem item = text_item(text, size_px, ink, *plain, {x, y, size.w, size.h});
        item.inside = inside;
        canvas.note(std::move(item));
    }
    if (ink.outlined) {
        const Image* shown = render(text, size_px, ink, fallback);
        if (shown != nullptr) {
            // The outlined image has a 2-pixel margin, so for text at (100, 50) it is blitted at
            // (98, 48) and the glyphs still land on (100, 50).
            canvas.blit(*shown, x - OUTLINE_PX, y - OUTLINE_PX, opacity);
        }
    } else {
        canvas.blit(*plain, x, y, opacity);
    }
    return size;
}

TextSize TextRenderer::draw(Canvas& canvas, std::string_view text, int size_px, TextInk ink, int x,
                            int y, std::uint8_t opacity, Fallback fallback) {
    return place(canvas, text, size_px, ink, x, y, opacity, fallback);
}

TextSize TextRenderer::draw_centered_x(Canvas& canvas, std::string_view text, int size_px,
                                       TextInk ink, int center_x, int y, std::uint8_t opacity) {
    const TextSize size = size_of(text, size_px, ink.color, Fallback::Allowed);
    // A text 101 wide centred on 200 starts at 200 - 50 = 150; the odd pixel falls on the right.
    return place(canvas, text, size_px, ink, center_x - size.w / 2, y, opacity, Fallback::Allowed);
}

TextSize TextRenderer::draw_centered(Canvas& canvas, std::string_view text, int size_px,
                                     TextInk ink, int center_x, int center_y, std::uint8_t opacity,
                                     Fallback fallback) {
    const TextSize size = size_of(text, size_px, ink.color, fallback);
    // Sizes are not negative, so integer division rounds down: a height of 25 centred on 100 puts
    // the top at 88.
    return place(canvas, text, size_px, ink, center_x - size.w / 2, center_y - size.h / 2, opacity,
                 fallback);
}
