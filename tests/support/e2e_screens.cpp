// Screen checks and readings. Positions, sizes and colours are the game's layout: titles are
// centred on x = 640 with the given top unless said otherwise, buttons are probed inside their
// fill away from the outline and the label.
#include "support/e2e_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/text/text.h"

namespace e2e {

namespace {

// Turns the expected look of each screen into a ScreenCheck and reads numbers back from
// screenshots. A check is a name plus a list of Probes; running it on a screenshot returns the
// descriptions of the probes that failed, or an empty string when the screen is as expected. The
// small builders make probes for texts, single pixels and button fills, and the screen functions
// combine them. The readers at the end have no character recognition: they draw up every text that
// could be shown and take the best fit.
constexpr int CENTER_X = WINDOW_WIDTH / 2;
constexpr Rgb TRACK_GREY{40, 40, 40};
constexpr Rgb EMPTY_SHIELD_GREY{60, 60, 60};
constexpr Rgb PLAY_HOVER_FILL{0, 200, 200};
constexpr TextPlace SHIELD_LABEL{20, 680};
// The pause screen lays BLACK at opacity 160 over the play scene.
constexpr int PAUSE_DIMMING = 160;

// One condition on a screenshot, with the words that report it when it fails. It outlives the
// function that builds it, so the lambdas capture by value.
struct Probe {
    std::string what;
    std::function<bool(const Screenshot&)> holds;
};

// Runs all probes even after a failure, so one message lists everything wrong, separated by "; ".
ScreenCheck screen(std::string name, std::vector<Probe> probes) {
    return {std::move(name), [probes = std::move(probes)](const Screenshot& shot) {
                std::string problems;
                for (const Probe& probe : probes) {
                    if (!probe.holds(shot)) {
                        problems += (problems.empty() ? "" : "; ") + probe.what;
                    }
                }
                return problems;
            }};
}

std::string describe(Rgb color) {
    // The longest text, (255,255,255), takes 13 characters and the terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", color.r, color.g, color.b);
    return text;
}

// The message spells out text, size, colour and place, so a failure can be understood without the
// picture. The place's x is the left edge, or the middle when its third member is true.
Probe text_at(const std::string& text, int size_px, Rgb color, TextPlace place) {
    return {
        "text \"" + text + "\" " + std::to_string(size_px) + " px " + describe(color) + " at x " +
            std::to_string(place.x) + ", top " + std::to_string(place.top),
        [=](const Screenshot& shot) { return fit_text(shot, text, size_px, color, place).good(); }};
}

// A text centred horizontally on x with its top at `top`.
Probe centered_text(const std::string& text, int size_px, Rgb color, int top, int x = CENTER_X) {
    return text_at(text, size_px, color, {x, top, true});
}

// A text whose box is centred on (x, y).
Probe text_centered_on(const std::string& text, int size_px, Rgb color, int x, int y) {
    // Converts a centre into the top that text_at needs: for y = 150 and a measured height of 80,
    // the top is 110.
    const int height = TextRenderer::shared().measure(text, size_px).h;
    return centered_text(text, size_px, color, y - height / 2, x);
}

Probe pixel(int x, int y, Rgb color, const std::string& what) {
    return {
        what + " " + describe(color) + " at (" + std::to_string(x) + "," + std::to_string(y) + ")",
        [=](const Screenshot& shot) { return shot.is(x, y, color); }};
}

// A button's fill at two points inside it, left and right of its label.
std::vector<Probe> button_fill(IRect rect, Rgb color, const std::string& label) {
    // Both points lie 6 px below the top edge and 8 px in from the side. For a button {540, 330,
    // 200, 50} they are (548,336) and (731,336).
    const int y = rect.y + 6;
    return {pixel(rect.x + 8, y, color, label + " button fill"),
            pixel(rect.x + rect.w - 9, y, color, label + " button fill")};
}

// The shield bar's dot i: after the label's width and the space between two dots.
int shield_dot_x(int i) {
    // The label is measured, so the dots follow the font. With a label 80 px wide, dot 0 is at 20
    // + 80 + 16 = 116 and dot 2 at 166.
    const int label_width = TextRenderer::shared().measure("SHIELD:", 24).w;
    return SHIELD_LABEL.x + label_width + 8 + 8 + 25 * i;
}

// Works out the colour seen after BLACK is laid over it. Adding 127 rounds to the nearest integer:
// a channel of 255 under a black channel of 0 at opacity 160 gives 24352 / 255, so 95.
Rgb dimmed(Rgb color, int opacity) {
    auto mix = [opacity](int top, int bottom) {
        return static_cast<std::uint8_t>((top * opacity + bottom * (255 - opacity) + 127) / 255);
    };
    return {mix(BLACK.r, color.r), mix(BLACK.g, color.g), mix(BLACK.b, color.b)};
}

// Keeps the order of the groups, which is also the order in which failures are listed.
std::vector<Probe> joined(std::vector<std::vector<Probe>> groups) {
    std::vector<Probe> all;
    for (auto& group : groups) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

}  // namespace

// The two variants differ only in the fill expected for PLAY, so each rejects the other state if
// the two colours differ.
ScreenCheck main_menu(bool play_hovered) {
    return screen(play_hovered ? "main menu, PLAY hovered" : "main menu",
                  joined({{text_centered_on("VANTORIX", 72, NEON_CYAN, CENTER_X, 150)},
                          button_fill({540, 330, 200, 50},
                                      play_hovered ? PLAY_HOVER_FILL : NEON_CYAN, "PLAY"),
                          button_fill({540, 400, 200, 50}, NEON_MAGENTA, "CHARACTERS")}));
}

ScreenCheck song_address_screen(bool failure_shown) {
    std::vector<Probe> probes = joined({{centered_text("Enter a Song URL", 36, NEON_CYAN, 100)},
                                        button_fill({560, 420, 160, 50}, NEON_ORANGE, "LOAD SONG"),
                                        {pixel(394, 344, {10, 10, 40}, "address field inside")}});
    // A strip across the whole window in which the failure text is looked for by colour alone,
    // because its wording is not fixed here.
    const IRect failure_line{0, 300, WINDOW_WIDTH, 24};
    if (failure_shown) {
        probes.push_back({"the failed load's text in NEON_RED, centred, top 300",
                          [failure_line](const Screenshot& shot) {
                              const auto middle = shot.centroid(failure_line, NEON_RED);
                              // At least 100 red pixels rule out stray ones, and their mean x must
                              // lie between 580 and 700, which shows the text is centred. The
                              // centroid is tested before it is used, as it may be absent.
                              return shot.count(failure_line, NEON_RED) >= 100 && middle &&
                                     middle->x > CENTER_X - 60 && middle->x < CENTER_X + 60;
                          }});
    } else {
        probes.push_back({"no failure text", [failure_line](const Screenshot& shot) {
                              // Not a single red pixel is allowed, so a leftover message from an
                              // earlier load fails the check.
                              return shot.count(failure_line, NEON_RED) == 0;
                          }});
    }
    return screen(
        failure_shown ? "song address screen with the failure text" : "song address screen",
        probes);
}

ScreenCheck loading_overlay() {
    // The number of dots can differ from one screenshot to the next, so any of the four texts is
    // accepted.
    const std::vector<std::string> titles = {"Loading", "Loading.", "Loading..", "Loading..."};
    return screen("loading overlay", {{"\"Loading\" with 0-3 dots, 36 px NEON_CYAN, top 300",
                                       [titles](const Screenshot& shot) {
                                           return best_fitting_text(shot, titles, 36, NEON_CYAN,
                                                                    {CENTER_X, 300, true})
                                               .has_value();
                                       }},
                                      pixel(491, 382, NEON_CYAN, "progress bar fill")});
}

ScreenCheck pilot_select(int selected) {
    // The index is not checked, so it must be a valid position in CHARACTERS.
    const CraftRecord& craft = CHARACTERS[selected];
    std::vector<Probe> probes = {
        centered_text("SELECT YOUR PILOT", 48, NEON_CYAN, 60),
        centered_text(std::string(craft.name), 32, craft.color, 280),
    };
    for (int i = 0; i < static_cast<int>(CHARACTERS.size()); ++i) {
        // Dots are 15 px apart starting at x = 610. The others must be DIM_WHITE, so the check
        // also fails when the wrong pilot is marked.
        probes.push_back(pixel(CENTER_X - 30 + 15 * i, 415, i == selected ? NEON_CYAN : DIM_WHITE,
                               "selector dot " + std::to_string(i)));
    }
    // Uses only the left of the two fill points.
    probes.push_back(button_fill({560, 620, 160, 50}, NEON_GREEN, "SELECT")[0]);
    return screen("pilot select showing " + std::string(craft.name), probes);
}

ScreenCheck level_select(const std::set<int>& cleared) {
    std::vector<Probe> probes = {centered_text("FREQUENCY LEVELS", 42, NEON_CYAN, 50)};
    std::string marks;
    for (int band = 0; band < BAND_COUNT; ++band) {
        // Left edges are 120 px apart: 420 for band 0, 540 for band 1, and so on.
        const IRect button{CENTER_X - 220 + 120 * band, 330, 100, 100};
        // The probe sits near the lower left corner; the button covers rows 330 to 429.
        probes.push_back(
            pixel(button.x + 10, 420, FREQ_COLORS[band], "band button " + std::to_string(band)));
        // The mark stands under its band's button, centred on it.
        const int mark_x = button.x + button.w / 2;
        const int mark_top = button.y + button.h + 6;
        // Both cases are checked, so the screen must show exactly the given set, neither more nor
        // fewer marks. The set also goes into the check's name.
        if (cleared.count(band) != 0) {
            probes.push_back(text_at("CLEARED", 22, NEON_GREEN, {mark_x, mark_top, true}));
            marks += ' ';
            marks += std::to_string(band);
        } else {
            // The area in which a mark would be drawn; for band 0 it starts at (425,436).
            const IRect mark_area{mark_x - 45, mark_top, 90, 24};
            probes.push_back({"no CLEARED mark on band " + std::to_string(band),
                              [mark_area](const Screenshot& shot) {
                                  // Up to 9 green pixels are tolerated, while a drawn mark is
                                  // expected to have more.
                                  return shot.count(mark_area, NEON_GREEN) < 10;
                              }});
        }
    }
    return screen("level select, cleared:" + (marks.empty() ? std::string(" none") : marks),
                  probes);
}

ScreenCheck play_scene(int max_shield) {
    std::vector<Probe> probes = {text_at("SHIELD:", 24, DIM_WHITE, SHIELD_LABEL)};
    // Only the number and places of the dots are checked. Each may be full or empty, so the check
    // holds whatever shield is left.
    for (int i = 0; i < max_shield; ++i) {
        const int x = shield_dot_x(i);
        probes.push_back({"shield dot " + std::to_string(i) + " at (" + std::to_string(x) +
                              ",692), green or grey",
                          [x](const Screenshot& shot) {
                              return shot.is(x, 692, NEON_GREEN) ||
                                     shot.is(x, 692, EMPTY_SHIELD_GREY);
                          }});
    }
    return screen("play scene", probes);
}

ScreenCheck debug_overlay(int band, const std::string& state) {
    // These places have no centring flag, so both lines start at x = 1000. The band must be a
    // valid index into FREQ_BANDS_NAMES.
    return screen("debug overlay", {text_at("State: " + state, 16, NEON_GREEN, {1000, 78}),
                                    text_at("Level: " + std::string(FREQ_BANDS_NAMES[band]), 16,
                                            NEON_GREEN, {1000, 96})});
}

ScreenCheck pause_screen() {
    // The dimmed SHIELD: label shows that the play scene is still drawn beneath the pause layer;
    // at full brightness it would not match.
    return screen(
        "pause screen",
        joined({{centered_text("PAUSED", 56, NEON_CYAN, 240)},
                button_fill({560, 300, 160, 50}, NEON_CYAN, "RESUME"),
                button_fill({560, 380, 160, 50}, NEON_RED, "QUIT TO MENU"),
                {text_at("SHIELD:", 24, dimmed(DIM_WHITE, PAUSE_DIMMING), SHIELD_LABEL)}}));
}

ScreenCheck game_over_overlay() {
    return screen("game-over overlay",
                  {centered_text("SHIELD DEPLETED", 56, NEON_RED, 300),
                   centered_text("Press ENTER to retry, ESC for menu", 24, DIM_WHITE, 410)});
}

ScreenCheck results_screen() {
    return screen("results screen",
                  joined({{centered_text("RESULTS", 48, NEON_CYAN, 80)},
                          button_fill({660, 640, 180, 50}, NEON_MAGENTA, "MAIN MENU")}));
}

std::optional<PointF> ship_markers(const Screenshot& shot, bool under_pause_screen) {
    // The ship's shield markers, and the dodge sparks around the ship, are the only NEON_GREEN
    // around the tunnel's middle.
    const Rgb marker = under_pause_screen ? dimmed(NEON_GREEN, PAUSE_DIMMING) : NEON_GREEN;
    // Searches x from 350 to 929 and y from 150 to 529, which leaves out the green shield dots at
    // the bottom of the play scene. Under the pause screen, the dimmed green is searched for
    // instead.
    return shot.centroid({CENTER_X - 290, 150, 580, 380}, marker);
}

std::optional<double> debug_fps(const Screenshot& shot) {
    std::vector<std::string> candidates;
    char text[16];
    // Covers 0.0 to 99.9 in steps of 0.1, counted in whole tenths so that no rounding error builds
    // up. A rate of 100 or more has no candidate.
    for (int tenths = 0; tenths < 1000; ++tenths) {
        std::snprintf(text, sizeof text, "FPS: %.1f", tenths / 10.0);
        candidates.emplace_back(text);
    }
    const auto best = best_fitting_text(shot, candidates, 16, NEON_GREEN, {1000, 60});
    if (!best) {
        return std::nullopt;
    }
    // Skips the five characters of "FPS: ", so "FPS: 59.9" gives 59.9.
    return std::stod(best->substr(5));
}

std::optional<Results> read_results(const Screenshot& shot, std::string& problem) {
    // The score at which the 300 px bar is full; higher scores look the same on the bar and differ
    // only in their text.
    constexpr int FULL_BAR_SCORE = 5000;
    Results results;
    for (int band = 0; band < BAND_COUNT; ++band) {
        const std::string name(FREQ_BANDS_NAMES[band]);
        // The bar lies 2 px under the score line's 36 px line.
        const int line_top = 160 + 50 * band;
        const IRect bar{CENTER_X - 150, line_top + TextRenderer::shared().measure("", 36).h + 2,
                        300, 8};
        const int middle_y = bar.y + bar.h / 2;
        int filled = 0;
        // Measures the fill along the bar's middle row, from the left edge to the first pixel of
        // another colour.
        while (filled < bar.w && shot.is(bar.x + filled, middle_y, FREQ_COLORS[band])) {
            ++filled;
        }
        // A bar that is not full must end in the track's grey. This tells a score of 0, with an
        // empty but drawn bar, from a bar that is missing.
        if (filled < bar.w && !shot.is(bar.x + bar.w - 1, middle_y, TRACK_GREY)) {
            problem = "the score bar of band " + std::to_string(band) + " is not drawn";
            return std::nullopt;
        }
        // Only the scores that fill the bar as it is filled (one pixel of slack, for a fill that
        // is all rounded corner) are candidates, so the text read agrees with its bar. Every
        // dodge scores 10 + 5 x combo, so scores are multiples of 5.
        std::vector<std::string> candidates;
        // Scores up to 19995 can be read; beyond that no candidate exists.
        for (int score = 0; score < 4 * FULL_BAR_SCORE; score += 5) {
            // A score of 1500 fills 300 * 1500 / 5000 = 90 px. Read the other way, a fill of 90 px
            // admits widths 89 to 91, which leaves the ten scores from 1485 to 1530 for the text
            // to decide. A full bar admits everything from 4985 up.
            const int width = std::min(bar.w, bar.w * score / FULL_BAR_SCORE);
            if (std::abs(width - filled) <= 1) {
                candidates.push_back(name + ": " + std::to_string(score));
            }
        }
        const auto text =
            best_fitting_text(shot, candidates, 36, FREQ_COLORS[band], {CENTER_X, line_top, true});
        if (!text) {
            problem = "the score line of band " + std::to_string(band) +
                      " cannot be read, or disagrees with its bar (" + std::to_string(filled) +
                      " px)";
            return std::nullopt;
        }
        // Skips the name and the ": " after it, leaving only the digits.
        results.scores[band] = std::stoi(text->substr(name.size() + 2));
        results.total += results.scores[band];
    }
    // The total serves as a cross-check: only the sum of the scores just read is tried, so one
    // misread band makes the whole reading fail.
    const std::string total_text = "TOTAL SCORE: " + std::to_string(results.total);
    if (!fit_text(shot, total_text, 36, NEON_ORANGE, {CENTER_X, 370, true}).good()) {
        problem = "\"" + total_text + "\" (the sum of the band scores) is not shown";
        return std::nullopt;
    }
    return results;
}

}  // namespace e2e
