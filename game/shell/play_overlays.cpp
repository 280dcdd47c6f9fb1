// The overlays drawn over the play scene: shield bar, progress bar, game over and debug.
#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/audio_engine.h"
#include "platform/canvas/pixel.h"
#include "platform/text/text.h"
#include "shell/game.h"

namespace {

// Paints the layers that lie over the play scene straight onto the screen, read from the game's
// state at that moment; apart from the screen, nothing here is changed. The shield and progress
// bars also report their shapes through note_shape as they paint. Positions are fixed pixels,
// except for the game over text, which is placed from the screen's middle. The debug overlay works
// in two steps: one const method builds the lines of text, another paints them downward.
constexpr Rgb EMPTY_SHIELD{60, 60, 60};
constexpr Rgb PROGRESS_TRACK{40, 40, 40};
constexpr IRect PROGRESS_BAR{1060, 690, 200, 8};
constexpr int PROGRESS_CORNER = 4;
constexpr int SHIELD_LABEL_X = 20;
constexpr int SHIELD_DOT_RADIUS = 8;
// Measured from centre to centre: a dot is 2 * 8 + 1 = 17 pixels wide, so 8 pixels stay free
// between neighbours.
constexpr int SHIELD_DOT_STEP = 25;
// After the label, the first dot leaves the space that lies between two dots.
constexpr int SHIELD_DOT_GAP = SHIELD_DOT_STEP - (2 * SHIELD_DOT_RADIUS + 1);
constexpr std::uint8_t GAME_OVER_DIM = 180;
constexpr int DEBUG_LEFT = 1000;
constexpr int DEBUG_TOP = 60;
constexpr int DEBUG_LINE_STEP = 18;
constexpr int DEBUG_TEXT = 16;

// printf-style formatting into a std::string (the debug lines are short).
template <typename... Args>
std::string format_line(const char* format, Args... args) {
    // Longer text is cut to 127 characters, since snprintf keeps the last place for the
    // terminating zero. The arguments pass through C varargs, so each must match its conversion:
    // std::size_t for %zu, int for %d, never a std::string.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace

void Game::_draw_shield_bar() {
    if (!player) {
        return;
    }
    const TextSize label = TextRenderer::shared().draw(screen, "SHIELD:", 24, outlined(DIM_WHITE),
                                                       SHIELD_LABEL_X, 680);
    // The dots start after the label's measured width: from x = 92 they covered its end.
    const int first_x = SHIELD_LABEL_X + label.w + SHIELD_DOT_GAP + SHIELD_DOT_RADIUS;
    for (int i = 0; i < player->max_shield; ++i) {
        // With a label 80 pixels wide the first centre is 20 + 80 + 8 + 8 = 116 and the second
        // 141.
        const int x = first_x + SHIELD_DOT_STEP * i;
        const PointF centre{static_cast<double>(x), 692};
        // Dot i is lit while the shield exceeds i: a shield of 2 out of 3 lights dots 0 and 1 and
        // leaves the last grey.
        screen.fill_circle(centre, SHIELD_DOT_RADIUS,
                           Rgba(player->shield > i ? NEON_GREEN : EMPTY_SHIELD));
        screen.circle_outline(centre, SHIELD_DOT_RADIUS, 1, Rgba(WHITE));
        // The box counts the centre pixel as well as the radius on both sides: a centre at 116
        // covers 108 to 124.
        screen.note_shape({x - SHIELD_DOT_RADIUS, 692 - SHIELD_DOT_RADIUS,
                           2 * SHIELD_DOT_RADIUS + 1, 2 * SHIELD_DOT_RADIUS + 1},
                          "shield dot");
    }
}

void Game::_draw_progress_bar() {
    const double progress = std::min(1.0, level_time / level_duration);
    // Until the level clock passes zero not even the empty track is drawn.
    if (!(progress > 0)) {
        return;
    }
    screen.fill_rect(PROGRESS_BAR, Rgba(PROGRESS_TRACK), PROGRESS_CORNER);
    screen.note_shape(PROGRESS_BAR, "progress bar");
    IRect fill = PROGRESS_BAR;
    // Truncation gives 74 pixels at 0.37, but none below 0.005, which the check that follows
    // leaves undrawn.
    fill.w = pixel::trunc(PROGRESS_BAR.w * progress);
    if (fill.w > 0) {
        screen.fill_rect(fill, Rgba(FREQ_COLORS[current_band]), PROGRESS_CORNER);
    }
    // Cut, not rounded: 0.999 reads 99%, and 100% appears only once the level's full time is
    // reached.
    const std::string percent = std::to_string(pixel::trunc(100 * progress)) + "%";
    TextRenderer::shared().draw_centered_x(screen, percent, 16, outlined(DIM_WHITE),
                                           PROGRESS_BAR.x + PROGRESS_BAR.w / 2, 672);
}

void Game::_draw_game_over() {
    // The sheet goes down before the text, which it would otherwise dim too.
    screen.fill_rect({0, 0, screen.width(), screen.height()}, Rgba(BLACK, GAME_OVER_DIM));
    TextRenderer& text = TextRenderer::shared();
    const int centre_x = pixel::floor_div(screen.width(), 2);
    const int centre_y = pixel::floor_div(screen.height(), 2);
    // Every text over the play scene has the dark outline, so that it stands out on any tunnel.
    text.draw_centered_x(screen, "SHIELD DEPLETED", 56, outlined(NEON_RED), centre_x,
                         centre_y - 60);
    if (player) {
        text.draw_centered_x(screen, "Score: " + std::to_string(player->score), 24, outlined(WHITE),
                             centre_x, centre_y + 10);
    }
    text.draw_centered_x(screen, "Press ENTER to retry, ESC for menu", 24, outlined(DIM_WHITE),
                         centre_x, centre_y + 50);
}

std::vector<std::string> Game::_debug_lines() const {
    std::vector<std::string> lines;
    // The end-to-end journey test reads this rate back from screenshots.
    lines.push_back(format_line("FPS: %.1f", clock.get_fps()));
    lines.push_back("State: " + std::string(play_state_name(state)));
    lines.push_back("Level: " + std::string(FREQ_BANDS_NAMES[current_band]));
    lines.push_back(format_line("Time: %.1f/%.1f", level_time, level_duration));
    lines.push_back("Obstacles: " + std::to_string(obstacles.size()));
    lines.push_back("Particles: " + std::to_string(particles.size()));
    lines.push_back(format_line("Beat: %.3f", beat_pulse));
    lines.push_back(format_line("Camera shake: %.1f", camera_shake));
    lines.push_back(std::string("Audio playing: ") + (audio->is_playing ? "True" : "False"));
    // The offset always carries its sign, as in +20 or -15; _level_clock subtracts it from the
    // position.
    lines.push_back(format_line("Audio latency: %.1f ms  Offset: %+d ms",
                                audio->output_latency_ms(), profile->settings().audio_offset_ms));
    for (std::size_t i = 0; i < audio->band_energies.size(); ++i) {
        // A band without a beat ends its line with the separating space.
        lines.push_back(format_line("Band %zu: %.6f %s", i, audio->band_energies[i],
                                    audio->beat_detected[i] ? "BEAT" : ""));
    }
    return lines;
}

void Game::_draw_debug() {
    int top = DEBUG_TOP;
    // The loop keeps the returned vector alive until its last line is drawn.
    for (const std::string& line : _debug_lines()) {
        TextRenderer::shared().draw(screen, line, DEBUG_TEXT, outlined(NEON_GREEN), DEBUG_LEFT,
                                    top);
        top += DEBUG_LINE_STEP;
    }
}
