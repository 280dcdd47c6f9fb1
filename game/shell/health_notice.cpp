// The health notice shown at the first start: the photosensitivity warning, until the player
// presses any key, clicks or presses a controller button; then never again.
#include <array>
#include <string_view>

#include "platform/canvas/pixel.h"
#include "platform/text/text.h"
#include "shell/game.h"

namespace {

constexpr Rgb NOTICE_TEXT{210, 210, 230};
// Left, top, width and height: the panel spans x 90 to 1190 and y 60 to 660, so the prompt drawn
// at y 600 still falls inside it.
constexpr IRect PANEL{90, 60, 1100, 600};
constexpr int PANEL_CORNER = 12;
constexpr int BODY_TEXT = 20;
constexpr int LINE_STEP = 28;

// Each entry is drawn as one line, so the text is broken by hand to fit the panel. The array's
// size must grow with an added line, or it does not compile.
constexpr std::array<std::string_view, 11> NOTICE_LINES = {
    "A very small number of people may have a seizure when exposed to certain visual images,",
    "including flashing lights or patterns that may appear in video games. Even people with no",
    "history of seizures or epilepsy may have an undiagnosed condition that can cause these",
    "photosensitive epileptic seizures while playing video games.",
    "",
    "Stop playing at once and see a doctor if you feel lightheaded or have altered vision,",
    "eye or face twitching, jerking or shaking of arms or legs, disorientation, confusion,",
    "or a momentary loss of awareness. Play in a well-lit room and take breaks.",
    "",
    "CALM VISUALS turns off camera shake and the ship's strobe and halves the beat's",
    "brightness: press F9 at any time to turn it on or off.",
};

}  // namespace

void Game::show_health_notice() {
    health_notice = true;
}

void Game::_handle_health_notice(const SDL_Event& event) {
    // Auto-repeat does not count, so a key already held down when the notice appears cannot
    // dismiss it; it takes a fresh press.
    const bool key = event.type == SDL_KEYDOWN && event.key.repeat == 0;
    const bool click = event.type == SDL_MOUSEBUTTONDOWN;
    const bool pad = event.type == SDL_CONTROLLERBUTTONDOWN;
    if (!key && !click && !pad) {
        return;
    }
    health_notice = false;
    // Starts from a copy of the current settings, because _change_settings takes the whole set;
    // the player's other choices stay as they are.
    Settings settings = profile->settings();
    settings.health_notice_dismissed = true;
    _change_settings(settings);
}

void Game::_draw_health_notice() {
    screen.fill(SPACE_BLACK);
    screen.fill_rect(PANEL, Rgba(BLACK, 200), PANEL_CORNER);
    screen.rect_outline(PANEL, 2, Rgba(NEON_YELLOW), PANEL_CORNER);
    TextRenderer& text = TextRenderer::shared();
    const int centre_x = pixel::floor_div(screen.width(), 2);
    text.draw_centered_x(screen, "HEALTH WARNING", 48, NEON_YELLOW, centre_x, 90);
    text.draw_centered_x(screen, "Photosensitive seizures", 24, NEON_CYAN, centre_x, 150);
    // Line i starts at 200 + 28 * i, so the eleventh starts at 480, leaving 120 px before the
    // prompt at 600.
    int top = 200;
    for (std::string_view line : NOTICE_LINES) {
        text.draw_centered_x(screen, line, BODY_TEXT, NOTICE_TEXT, centre_x, top);
        top += LINE_STEP;
    }
    text.draw_centered_x(screen, "Press any key, click or press A to continue", 24, NEON_GREEN,
                         centre_x, 600);
}
