// The menu background and the main menu, song address, pause and credits screens.
#include <array>
#include <charconv>
#include <cmath>

#include "menu/menu.h"
#include "platform/text/text.h"
#include "platform/text/unicode.h"
#include "version.h"

namespace {

// Paints four of the menu's screens anew on each call, reading the MenuSystem members but changing
// none of them. Three of the screens start with _draw_background, which covers the whole canvas;
// the pause screen instead darkens what is already there. After that, order is layering: what is
// drawn later covers what was drawn earlier. The number formatters turn durations, ratings and
// scores into text, and the pilot, level and results screens use them too.
constexpr int STAR_COUNT = 60;
constexpr Rgb BACKGROUND_BOTTOM{5, 5, 15};
constexpr Rgb TRADEMARK_GREY{60, 60, 80};
constexpr int NOTICE_MARGIN = 20;

constexpr std::array<GlowCopy, 4> TITLE_GLOW = {{{3, 3, 30}, {-3, -3, 30}, {0, 4, 20}, {4, 0, 20}}};

struct CreditLine {
    std::string_view text;
    Rgb color;
};
constexpr std::array<CreditLine, 13> CREDITS = {{
    {"VANTORIX", NEON_CYAN},
    {"", DIM_WHITE},
    {"A Tidewalker-inspired Rhythm-Dodge Game", DIM_WHITE},
    {"with a Korbwyn-style Character Catalog", DIM_WHITE},
    {"", DIM_WHITE},
    {"Built with SDL2 & yt-dlp", DIM_WHITE},
    {"Audio fetched from YouTube/SoundCloud by yt-dlp", DIM_WHITE},
    {"Play only music you have the right to use", DIM_WHITE},
    {"", DIM_WHITE},
    {"Korbwyn is a trademark of Quorvale", TRADEMARK_GREY},
    {"Tidewalker is a trademark of Halvern Co", TRADEMARK_GREY},
    {"", DIM_WHITE},
    {"Press ESC or click BACK to return", DIM_WHITE},
}};
constexpr std::size_t CREDIT_SHORT_LINE = 30;  // lines shorter than this are headings

std::uint8_t mix_component(std::uint8_t top, std::uint8_t bottom, double f) {
    return static_cast<std::uint8_t>(top * (1 - f) + bottom * f);
}

}  // namespace

// to_chars without a precision writes the fewest digits that read back as the same double,
// whatever the locale. 1.25 gives "1.25", while 3 comes out as "3" and gets ".0" added.
std::string format_decimal(double value) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // Infinity and NaN have no point either, but must not become "inf.0" or "nan.0".
    if (std::isfinite(value) && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The flag decides the form, not the value: 215 marked as an integer gives "215", and the same
// value without the mark gives "215.0".
std::string format_metadata_number(const MetadataNumber& number) {
    if (number.is_integer) {
        return std::to_string(static_cast<long long>(number.value));
    }
    return format_decimal(number.value);
}

// Groups the digits of the absolute value and puts the sign in front, so the minus never counts as
// a digit: -1234 gives "-1,234".
std::string format_score(long long score) {
    const std::string digits = std::to_string(score < 0 ? -score : score);
    std::string text = score < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that holds at i = 1 (6 left) and i = 4 (3 left). Without i > 0, "123"
        // would start with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

void MenuSystem::_draw_background() {
    for (int y = 0; y < h; ++y) {
        // Runs from 0 in the top row to (h - 1) / h in the last, so mix_component never gets a
        // factor outside 0 to 1.
        const double f = static_cast<double>(y) / h;
        const Rgb row{mix_component(SPACE_BLACK.r, BACKGROUND_BOTTOM.r, f),
                      mix_component(SPACE_BLACK.g, BACKGROUND_BOTTOM.g, f),
                      mix_component(SPACE_BLACK.b, BACKGROUND_BOTTOM.b, f)};
        screen.fill_rect({0, y, w, 1}, row);
    }
    const double t = static_cast<double>(ticks_ms());
    LayerScope stars(screen);
    for (int i = 0; i < STAR_COUNT; ++i) {
        // Positions depend only on the index and the window size, so the stars stand still between
        // frames with nothing stored. Star 1 lies at (187, 127) in a window larger than that; the
        // remainder wraps later stars back inside.
        const int x = (137 * i + 50) % w;
        const int y = (97 * i + 30) % h;
        // Swings between 100 and 255, so it fits the byte and no star goes out. The term 0.7 * i
        // puts the stars out of step, and one swing takes about 3.1 seconds.
        const auto opacity =
            static_cast<std::uint8_t>(100 + 155 * std::fabs(std::sin(0.7 * i + 0.001 * t)));
        screen.fill_circle({static_cast<double>(x), static_cast<double>(y)}, 1,
                           Rgba(NEON_CYAN, opacity));
    }
}

void MenuSystem::_draw_main_menu() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    const int cx = w / 2;
    // The glow copies go first, so the title covers their middle.
    fonts.draw_centered_glowing(screen, "VANTORIX", 72, NEON_CYAN, cx, 150, TITLE_GLOW);
    fonts.draw_centered(screen, "A Rhythm-Dodge Game — Korbwyn Meets Tidewalker", 24, DIM_WHITE, cx,
                        190);
    play_btn.draw(screen);
    char_btn.draw(screen);
    credits_btn.draw(screen);
    options_btn.draw(screen);
    fonts.draw_centered_x(screen,
                          "Paste any YouTube or SoundCloud URL to generate levels from its audio "
                          "frequencies",
                          16, DIM_WHITE, cx, h - 50);
    fonts.draw_centered_x(screen, "Songs are downloaded for play and deleted when the game closes",
                          16, DIM_WHITE, cx, h - 30);
}

void MenuSystem::_draw_url_input() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    const int cx = w / 2;
    fonts.draw_centered_x(screen, "Enter a Song URL", 36, NEON_CYAN, cx, 100);
    fonts.draw_centered_x(screen, "Supports: YouTube videos, YouTube Music, SoundCloud tracks", 16,
                          DIM_WHITE, cx, 145);
    fonts.draw_centered_x(screen,
                          "or your own audio file: drop it here, or type its path (/..., ~/...)",
                          16, DIM_WHITE, cx, 167);
    url_input.draw(screen);
    submit_btn.draw(screen);
    back_btn.draw(screen);
    // The last load's failure in red and a note (a cancel, a hint) in dim white, each alone at
    // 300, or the note under the failure, both above the address field.
    const bool both = !load_error.empty() && !load_notice.empty();
    if (!load_error.empty()) {
        fonts.draw_centered_x(screen, load_error, 20, NEON_RED, cx, both ? 278 : 300);
    }
    if (!load_notice.empty()) {
        // A long note (a hint with commands in it) steps down a size to stay inside the window.
        const int size = fonts.measure(load_notice, 20).w <= w - 2 * NOTICE_MARGIN ? 20 : 16;
        fonts.draw_centered_x(screen, load_notice, size, DIM_WHITE, cx, both ? 303 : 300);
    }
    _draw_recent_songs();
    // The rest needs a loaded song. Whatever must show without one belongs above this return.
    if (!audio_info) {
        return;
    }
    const std::string title = audio_info->title.empty() ? "Unknown" : audio_info->title;
    fonts.draw_centered_x(screen, "Loaded: " + title, 20, NEON_GREEN, cx, h / 2 + 120);
    // The duration hangs on the uploader's line, so without an uploader neither is shown.
    if (!audio_info->uploader.empty()) {
        const std::string duration =
            audio_info->duration ? "  |  " + format_metadata_number(*audio_info->duration) + "s"
                                 : "";
        fonts.draw_centered_x(screen, "by " + audio_info->uploader + duration, 20, DIM_WHITE, cx,
                              h / 2 + 145);
    }
}

// Does not call _draw_background: the half-transparent black goes over the canvas as it is, so the
// paused game must be drawn before this.
void MenuSystem::_draw_pause_menu() {
    screen.fill_rect({0, 0, w, h}, Rgba(BLACK, 160));
    TextRenderer::shared().draw_centered_x(screen, "PAUSED", 56, NEON_CYAN, w / 2, h / 2 - 120);
    resume_btn.draw(screen);
    quit_btn.draw(screen);
}

void MenuSystem::_draw_credits() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    for (std::size_t k = 0; k < CREDITS.size(); ++k) {
        const CreditLine& line = CREDITS[k];
        if (line.text.empty()) {
            continue;
        }
        // Counts characters, not bytes. "Built with SDL2 & yt-dlp" has 24 and is drawn at 36,
        // while "Korbwyn is a trademark of Quorvale" has 34 and is drawn at 20.
        const int size = unicode::length(line.text) < CREDIT_SHORT_LINE ? 36 : 20;
        fonts.draw_centered_x(screen, line.text, size, line.color, w / 2,
                              120 + 40 * static_cast<int>(k));
    }
    // Under the title, in the empty line that follows it.
    fonts.draw_centered_x(screen, "version " + std::string(VERSION), 18, TRADEMARK_GREY, w / 2,
                          164);
    back_btn.draw(screen);
}
