// The pilot select, level select and results screens.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numeric>

#include "menu/menu.h"
#include "platform/text/text.h"

namespace {

// Draws choosing a pilot, choosing a band and showing the scores, from the selection, score and
// song members that are set elsewhere; nothing here changes them. Each screen repaints the
// background first, then adds text, shapes and buttons, so the order of calls is the order of
// layers. Movement comes from ticks_ms and not from a frame count, so its speed does not depend on
// the frame rate. Many of the drawn shapes are also reported through note_shape, with a rectangle
// that has to be kept in step with the drawing.
constexpr double PREVIEW_SCALE = 3.0;
constexpr int PREVIEW_CENTER_Y = 200;
constexpr std::array<PointF, 4> PREVIEW_GLOW_OFFSETS = {{{2, 2}, {-2, -2}, {0, 3}, {3, 0}}};
constexpr Rgb STAT_TRACK{40, 40, 40};
constexpr Rgb IDLE_METER{40, 40, 70};
constexpr int NAME_PX = 32;
constexpr int NAME_TOP = 280;
constexpr int STATS_Y = 340;
constexpr int STAT_BAR_WIDTH = 60;
// The rating that fills a stat bar to its whole 60 px.
constexpr int STAT_MAX = 8;
constexpr int RESULT_BAR_WIDTH = 300;
// The score that fills a result bar; higher scores leave it full.
constexpr int RESULT_FULL_SCORE = 5000;
constexpr int CLEARED_GAP = 6;  // between a band button and its "CLEARED" mark below it
constexpr int CLEARED_PX = 22;
constexpr int BEST_PX = 16;
constexpr int BESIDE_SCORE_GAP = 16;
// The chosen band's description: at 310 its descenders met the ring around a band button that a
// controller focuses, which reaches 5 px above the buttons (top 330).
constexpr int DESCRIPTION_TOP = 307;
constexpr int RESULT_LINE_PX = 36;
// A score bar lies 2 px under its score line, 8 px high (as the game's other bars), which keeps
// it clear of the next line 50 px below.
constexpr int RESULT_BAR_GAP = 2;
constexpr int RESULT_BAR_HEIGHT = 8;

// Indexed by band number, as FREQ_BANDS_NAMES and FREQ_COLORS are, so a change in the order of the
// bands must be made in all of them.
constexpr std::array<std::string_view, BAND_COUNT> BAND_DESCRIPTIONS = {
    "Bass frequencies — slow, wide walls", "Midrange — varied patterns",
    "High-mid — narrow, fast obstacles", "Treble — dense, rapid-fire grids"};

// Scales the first outline of the craft's model about (cx, 200), so the model must have at least
// one. With cx = 400, the model point (4, -10) lands on (412, 170).
std::vector<PointF> preview_polygon(const CraftRecord& craft, int cx) {
    std::vector<PointF> points;
    for (const ModelPoint& p : craft.model.front()) {
        points.push_back({cx + PREVIEW_SCALE * p.x, PREVIEW_CENTER_Y + PREVIEW_SCALE * p.y});
    }
    return points;
}

std::vector<PointF> moved(const std::vector<PointF>& points, PointF offset) {
    // Works on a copy, because the caller shifts the same outline again for the next glow offset
    // and then uses it unshifted.
    std::vector<PointF> result = points;
    for (PointF& p : result) {
        p.x += offset.x;
        p.y += offset.y;
    }
    return result;
}

// "auto_repair" is shown as "AUTO REPAIR".
std::string special_label(std::string_view special) {
    std::string label(special);
    for (char& c : label) {
        // toupper is only defined for values of unsigned char and EOF, so a char that may be
        // negative has to be cast first.
        c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return label;
}

}  // namespace

void MenuSystem::_draw_character_select() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    const int cx = w / 2;
    // The index is used unchecked. _handle_character_select keeps it in range by wrapping around
    // at both ends.
    const CraftRecord& craft = CHARACTERS[selected_character];
    fonts.draw_centered_x(screen, "SELECT YOUR PILOT", 48, NEON_CYAN, cx, 60);

    const std::vector<PointF> preview = preview_polygon(craft, cx);
    // The shifted copies go first, so that the solid ship, when it is drawn, covers their middle
    // and only the rims glow.
    for (const PointF& offset : PREVIEW_GLOW_OFFSETS) {
        screen.fill_polygon(moved(preview, offset), Rgba(craft.color, 40));
    }
    // Once a ship exists the preview shows only its translucent glow copies and engine glow.
    if (!player) {
        screen.fill_polygon(preview, craft.color);
        screen.polygon_outline(preview, 2, WHITE);
    }
    // Moves between 0 and 1 and back in about 2.1 seconds.
    const double pulse = 0.5 + 0.5 * std::sin(0.003 * static_cast<double>(ticks_ms()));
    const PointF glow = engine_glow_anchor(preview, 5);
    for (int g = 0; g < 3; ++g) {
        const PointF center{static_cast<double>(static_cast<int>(glow.x)),
                            static_cast<double>(static_cast<int>(glow.y + 4 * g))};
        // The three circles shrink and fade as they move down. At pulse 0 the radii are 8, 5 and
        // 2, at pulse 1 they are 16, 13 and 10, so none reaches zero; the opacities are 60, 45 and
        // 30.
        const int radius = static_cast<int>(8 + 8 * pulse - 3 * g);
        screen.fill_circle(center, radius,
                           Rgba(craft.accent, static_cast<std::uint8_t>(60 - 15 * g)));
    }

    fonts.draw_centered_x(screen, craft.name, NAME_PX, craft.color, cx, NAME_TOP);
    // Under the name's whole line: a name with descenders ("Mek Slippy") reaches below 310.
    fonts.draw_centered_x(screen, craft.description, 20, DIM_WHITE, cx,
                          NAME_TOP + fonts.measure("", NAME_PX).h + 1);

    const std::array<std::string_view, 4> labels = {"SPEED", "HANDLING", "SHIELD", "SIZE"};
    const std::array<int, 3> ratings = {craft.speed, craft.handling, craft.shield};
    for (int i = 0; i < 4; ++i) {
        const int sx = cx - 150 + 100 * i;
        fonts.draw_centered_x(screen, labels[i], 18, DIM_WHITE, sx + 50, STATS_Y);
        // The size is a factor and not a rating, so it is written as a number such as "1.0x". The
        // continue below is also what keeps i = 3 from reading past the three ratings.
        if (i == 3) {
            fonts.draw_centered_x(screen, format_decimal(craft.size) + "x", 18, craft.color,
                                  sx + 50, STATS_Y + 20);
            continue;
        }
        screen.fill_rect({sx + 20, STATS_Y + 20, STAT_BAR_WIDTH, 8}, STAT_TRACK);
        screen.note_shape({sx + 20, STATS_Y + 20, STAT_BAR_WIDTH, 8}, "stat bar", labels[i]);
        // Multiplies before dividing, since these are integers: a rating of 5 gives 60 * 5 / 8 =
        // 37 px, while 5 / 8 taken first would give 0.
        screen.fill_rect({sx + 20, STATS_Y + 20, STAT_BAR_WIDTH * ratings[i] / STAT_MAX, 8},
                         craft.color);
        fonts.draw(screen, std::to_string(ratings[i]), 18, WHITE, sx + 85, STATS_Y + 15);
    }
    if (craft.special) {
        fonts.draw_centered_x(screen, "SPECIAL: " + special_label(*craft.special), 18, NEON_ORANGE,
                              cx, STATS_Y + 45);
    }

    char_left_btn.draw(screen);
    char_right_btn.draw(screen);
    for (int i = 0; i < static_cast<int>(CHARACTERS.size()); ++i) {
        screen.fill_circle({static_cast<double>(cx - 30 + 15 * i), 415}, 4,
                           i == selected_character ? NEON_CYAN : DIM_WHITE);
        // The box is the dot's radius of 4 on both sides of its centre pixel, which makes 9 px
        // each way.
        screen.note_shape({cx - 30 + 15 * i - 4, 411, 9, 9}, "selector dot");
    }
    back_btn.draw(screen);
    select_btn.draw(screen);
}

// Only the band in current_level is lit: its meter gets the band's colour and its description is
// shown. The marks under the buttons depend on each band's own record, whichever band is chosen.
void MenuSystem::_draw_level_select() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    const int cx = w / 2;
    fonts.draw_centered_x(screen, "FREQUENCY LEVELS", 42, NEON_CYAN, cx, 50);
    if (audio_info) {
        const std::string song_line = "\"" + audio_info->title + "\" by " + audio_info->uploader;
        fonts.draw_centered_x(screen, song_line, 22, DIM_WHITE, cx, 100);
    }
    const double t = static_cast<double>(ticks_ms());
    for (int i = 0; i < BAND_COUNT; ++i) {
        const int freq_x = cx - 170 + 120 * i;
        const int freq_y = 260;
        level_buttons[i].draw(screen);
        const Rgb meter_color = i == current_level ? FREQ_COLORS[i] : IDLE_METER;
        const double base = freq_y + 35;
        for (int b = 0; b < 20; ++b) {
            const double x = freq_x + 25 + 3 * b;
            // Between 5 and 35 px, so the tallest bar just reaches freq_y, the top of the box
            // noted below. The step of 0.3 per bar makes the row look like a wave, and 0.5 per
            // band keeps the meters from moving alike.
            const double height = 5 + 30 * std::fabs(std::sin(0.5 * i + 0.3 * b + 0.002 * t));
            screen.line({x, base}, {x, base - height}, 2, meter_color);
        }
        screen.note_shape({freq_x + 24, freq_y, 60, 35}, "band meter", FREQ_BANDS_NAMES[i]);
        // Under its own button: over the button's top edge, the next button covered it. The
        // band's best under that.
        const IRect& button = level_buttons[i].rect;
        // The y where the next mark goes. "CLEARED" moves it down by its own height, so the best
        // score lies under that mark, or takes its place if the band is not cleared.
        int below = button.y + button.h + CLEARED_GAP;
        if (completed_levels.count(i) != 0) {
            below += fonts
                         .draw_centered_x(screen, "CLEARED", CLEARED_PX, NEON_GREEN,
                                          button.x + button.w / 2, below)
                         .h;
        }
        // Asks whether a best exists, not whether it is above zero, so a stored best of 0 is
        // shown.
        if (best_scores[i]) {
            fonts.draw_centered_x(screen, "BEST " + format_score(*best_scores[i]), BEST_PX,
                                  NEON_YELLOW, button.x + button.w / 2, below);
        }
    }
    // Only the chosen band's description, centred under the row of meters: side by side, 120 px
    // apart, the four ran into one another.
    const int meters_center_x = cx - 170 + 120 * (BAND_COUNT - 1) / 2 + 50;
    fonts.draw_centered_x(screen, BAND_DESCRIPTIONS[current_level], 16, DIM_WHITE, meters_center_x,
                          DESCRIPTION_TOP);
    start_level_btn.draw(screen);
    back_btn.draw(screen);
    url_again_btn.draw(screen);
}

// Gives each band a row with its score, a note beside it and a bar under it. The rows are 50 px
// apart, so the fourth starts at 310, above the total at 370; a further row would need the lines
// below moved.
void MenuSystem::_draw_results() {
    _draw_background();
    TextRenderer& fonts = TextRenderer::shared();
    const int cx = w / 2;
    fonts.draw_centered_x(screen, "RESULTS", 48, NEON_CYAN, cx, 80);
    const int line_height = fonts.measure("", RESULT_LINE_PX).h;
    for (int i = 0; i < BAND_COUNT; ++i) {
        const int line_top = 160 + 50 * i;
        const std::string score_line =
            std::string(FREQ_BANDS_NAMES[i]) + ": " + std::to_string(scores[i]);
        fonts.draw_centered_x(screen, score_line, RESULT_LINE_PX, FREQ_COLORS[i], cx, line_top);
        // Beside the score: the band's best, or that this run set it.
        const int beside_x =
            cx + fonts.measure(score_line, RESULT_LINE_PX).w / 2 + BESIDE_SCORE_GAP;
        const int beside_top = line_top + (line_height - fonts.measure("", BEST_PX + 4).h) / 2;
        // At most one note is shown, and a new best comes first. Otherwise the stored best
        // appears, if there is one.
        if (new_bests[i]) {
            fonts.draw(screen, "NEW BEST", BEST_PX + 4, NEON_YELLOW, beside_x, beside_top);
        } else if (best_scores[i]) {
            fonts.draw(screen, "BEST " + format_score(*best_scores[i]), BEST_PX + 4, DIM_WHITE,
                       beside_x, beside_top);
        }
        // Under the line, not across it: below the font's whole line, so below every glyph.
        const IRect bar{cx - 150, line_top + line_height + RESULT_BAR_GAP, RESULT_BAR_WIDTH,
                        RESULT_BAR_HEIGHT};
        screen.fill_rect(bar, STAT_TRACK);
        screen.note_shape(bar, "score bar", FREQ_BANDS_NAMES[i]);
        // Widened before multiplying, because 300 times a score above about 7.1 million no longer
        // fits a 32-bit int. A score of 1250 gives 75 px.
        const long long scaled =
            static_cast<long long>(RESULT_BAR_WIDTH) * scores[i] / RESULT_FULL_SCORE;
        const int fill = static_cast<int>(std::min<long long>(RESULT_BAR_WIDTH, scaled));
        // Integer division leaves 0 px for scores up to 16, and a negative score gives no positive
        // width, so only the empty track shows.
        if (fill > 0) {
            screen.fill_rect({bar.x, bar.y, fill, bar.h}, FREQ_COLORS[i], 3);
        }
    }
    const int total = std::accumulate(scores.begin(), scores.end(), 0);
    fonts.draw_centered_x(screen, "TOTAL SCORE: " + std::to_string(total), 36, NEON_ORANGE, cx,
                          370);
    fonts.draw_centered_x(screen, "Pilot: " + std::string(CHARACTERS[selected_character].name), 22,
                          DIM_WHITE, cx, 410);
    replay_btn.draw(screen);
    main_menu_btn.draw(screen);
}
