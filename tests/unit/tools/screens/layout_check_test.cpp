// The layout check: its rules on small hand-made records and a fixture screen, the contrast
// measure, and then every screen of the screens tool and the states the tool does not show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "layout_check.h"
#include "menu/menu.h"
#include "platform/text/text.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

using Kind = LayoutItem::Kind;

// Checks the layout rules and the contrast measure on hand-made input, then applies them to real
// screens. A canvas that records its layout lists what is drawn in drawing order, and
// layout_faults turns that list into readable sentences, an empty result meaning no fault. The
// helpers here build such items by hand: the ink is the glyphs' own rectangle and the box is the
// ink grown by the outline on every side. Order matters throughout, because a fault depends on
// which of two items was drawn later.
LayoutItem text_item(std::string name, IRect ink, int outline = 0) {
    LayoutItem item;
    item.kind = Kind::text;
    item.name = std::move(name);
    item.ink = ink;
    item.box = {ink.x - outline, ink.y - outline, ink.w + 2 * outline, ink.h + 2 * outline};
    return item;
}

// A shape has no outline, so its ink and its box are the same rectangle.
LayoutItem shape_item(std::string name, IRect box) {
    return {Kind::shape, std::move(name), box, box};
}

LayoutItem cover_item() {
    return {Kind::cover, "full-window layer", {0, 0, 1280, 720}, {0, 0, 1280, 720}};
}

// The bounds are what the ink must stay within; an item built without them is not held to any.
LayoutItem label_item(std::string name, IRect ink, IRect bounds) {
    LayoutItem item = text_item(std::move(name), ink);
    item.inside = bounds;
    return item;
}

TEST(LayoutCheck, TwoOverlappingTextsOnAFixtureScreen) {
    TextRenderer& text = TextRenderer::shared();
    ASSERT_GT(text.measure("FIRST", 24).w, 0) << "no font";
    Canvas canvas(300, 100);
    // Recording has to be on before the texts are drawn. The items then come in drawing order,
    // which is why index 0 is FIRST and index 1 is SECOND below.
    canvas.record_layout(true);
    text.draw(canvas, "FIRST", 24, Rgb{200, 200, 200}, 10, 10);
    text.draw(canvas, "SECOND", 24, Rgb{200, 200, 200}, 40, 20);
    text.draw(canvas, "APART", 24, Rgb{200, 200, 200}, 10, 60);

    const std::vector<std::string> faults = layout_faults(canvas.layout());
    ASSERT_EQ(faults.size(), 1u);
    const LayoutItem& first = canvas.layout()[0];
    const LayoutItem& second = canvas.layout()[1];
    EXPECT_EQ(faults[0], describe(second) + " is drawn over " + describe(first));
    EXPECT_NE(faults[0].find("\"FIRST\" at (" + std::to_string(first.ink.x) + "," +
                             std::to_string(first.ink.y)),
              std::string::npos)
        << faults[0];
}

TEST(LayoutCheck, Rules) {
    // Covers x 100 to 179 and y 100 to 119; the other rectangles are placed against these edges.
    const IRect word{100, 100, 80, 20};
    struct Case {
        std::string what;
        std::vector<LayoutItem> items;
        std::size_t faults;
    };
    // The later item's box is held against the earlier text's ink. An outline of 2 turns the lower
    // text's top from 121 into 119, which meets the last row of the upper text, so that is a
    // fault; the same outline on the earlier text is harmless, since later glyphs simply cover it.
    // A neighbour starting at x 180 only touches. The label bounds that fail span x 110 to 169, so
    // the word sticks out on both sides.
    const std::vector<Case> cases = {
        {"a shape drawn after a text, across it",
         {text_item("SHIELD:", word), shape_item("shield dot", {170, 102, 17, 17})},
         1},
        {"a text drawn over a shape drawn before it",
         {shape_item("button", {90, 90, 100, 40}), text_item("PLAY", word)},
         0},
        {"a later text's outline over an earlier text's glyphs",
         {text_item("upper", word), text_item("lower", {100, 121, 80, 20}, 2)},
         1},
        {"an earlier text's outline under a later text's glyphs",
         {text_item("upper", word, 2), text_item("lower", {100, 121, 80, 20})},
         0},
        {"texts side by side, boxes touching",
         {text_item("left", word), text_item("right", {180, 100, 40, 20})},
         0},
        {"a cover between them: the first lies beneath",
         {text_item("HUD", word), cover_item(), shape_item("button", word)},
         0},
        {"a label inside its bounds", {label_item("MID", word, {90, 90, 100, 40})}, 0},
        {"a label leaving its bounds", {label_item("BASS (Low)", word, {110, 90, 60, 40})}, 1},
        {"two shapes overlapping", {shape_item("a", word), shape_item("b", word)}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout_faults(c.items).size(), c.faults) << c.what;
    }
}

TEST(LayoutCheck, ContrastOfADimTextOnTheTunnelAndWithItsOutline) {
    constexpr Rgb DIM{100, 100, 140};
    constexpr Rgb TUNNEL_BLUE{0, 150, 210};  // band 3's tunnel near the top of the window
    TextRenderer& text = TextRenderer::shared();
    ASSERT_GT(text.measure("SHIELD:", 24).w, 0) << "no font";
    struct Case {
        Rgb background;
        bool outlined;
        double low;
        double high;
    };
    // WCAG ratios: DIM_WHITE on that blue 1.7, on black 3.74.
    const Case cases[] = {{TUNNEL_BLUE, false, 1.6, 1.8},
                          {TUNNEL_BLUE, true, 3.7, 3.8},
                          {Rgb{0, 0, 0}, false, 3.7, 3.8}};
    for (const Case& c : cases) {
        Canvas canvas(200, 60);
        canvas.fill(c.background);
        // Recording starts after the fill, and the text must be the only item in the record.
        canvas.record_layout(true);
        text.draw(canvas, "SHIELD:", 24, TextInk(DIM, c.outlined), 20, 20);
        ASSERT_EQ(canvas.layout().size(), 1u);
        const double contrast = text_contrast(canvas, canvas.layout()[0]);
        EXPECT_GE(contrast, c.low) << c.outlined;
        EXPECT_LE(contrast, c.high) << c.outlined;
        // Ties the list to the measure: a text is reported exactly when its contrast is below the
        // minimum, so a value equal to it passes.
        EXPECT_EQ(faint_texts(canvas, canvas.layout()).empty(), contrast >= MIN_TEXT_CONTRAST);
    }
}

TEST(LayoutCheck, EveryScreenOfTheScreensTool) {
    for (const auto& [name, entry] : registered_screens()) {
        const std::unique_ptr<Game> game = draw_screen(entry, true);
        const std::vector<LayoutItem>& items = game->screen.layout();
        // An empty record would have no faults either, so without this check a screen that
        // recorded nothing would pass unnoticed.
        EXPECT_FALSE(items.empty()) << name;
        for (const std::string& fault : layout_faults(items)) {
            ADD_FAILURE() << name << ": " << fault;
        }
        // Contrast is asked only of screens outside the menu state; menu screens are checked for
        // overlaps alone.
        if (game->state != PlayState::Menu) {
            for (const std::string& faint : faint_texts(game->screen, items)) {
                ADD_FAILURE() << name << ": " << faint;
            }
        }
    }
    // The loop above covers just what is registered, so a beat screen dropped from the registry
    // would go unchecked without this count.
    for (int band = 0; band < BAND_COUNT; ++band) {
        EXPECT_EQ(registered_screens().count("play_beat_band" + std::to_string(band)), 1u) << band;
    }
}

// The play scene at its widest: the largest shield, combo and a long score, the debug overlay.
TEST(LayoutCheck, PlaySceneAtItsWidest) {
    // Set before the Game is constructed, since SDL picks its drivers when it is initialised; the
    // dummy ones need neither a display nor a sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Game game;
    game.player = std::make_shared<PlayerShip>(CHARACTERS[1]);  // shield 5
    game.menu->set_player(game.player);
    game.start_level(0);
    // Time, score, combo and height are set after start_level, so nothing it sets up can replace
    // them before the draw.
    game.level_time = game.level_duration * 0.999;
    game.player->score = 9999990;
    game.player->combo = MAX_COMBO;
    game.player->y = -134;  // as high as it flies (150 - 12 x size 1.3): the combo label highest
    game.show_debug = true;
    game.screen.record_layout(true);
    game.draw();
    EXPECT_EQ(layout_faults(game.screen.layout()), std::vector<std::string>{});
    EXPECT_EQ(faint_texts(game.screen, game.screen.layout()), std::vector<std::string>{});
}

// Menu states the screens tool does not show: every craft, every band chosen, wide scores.
class MenuLayout : public ::testing::Test {
  protected:
    MenuLayout() : menu(canvas) {
        // A fixed clock makes anything drawn from the time come out the same on every run.
        menu.ticks_ms = [] { return std::uint64_t{1000}; };
    }

    // Sets only the state; the caller fills in beforehand whatever else the screen shows, such as
    // the chosen craft or the scores.
    std::vector<std::string> faults_of(MenuState state) {
        menu.state = state;
        canvas.record_layout(true);
        menu.draw();
        return layout_faults(canvas.layout());
    }

    // Must stay declared before the menu, because members are constructed in this order and the
    // menu's constructor is given the canvas.
    Canvas canvas{1280, 720};
    MenuSystem menu;
};

TEST_F(MenuLayout, EveryCraftEveryBandAndWideScoresStayClear) {
    for (int craft = 0; craft < static_cast<int>(CHARACTERS.size()); ++craft) {
        menu.selected_character = craft;
        EXPECT_EQ(faults_of(MenuState::CharacterSelect), std::vector<std::string>{}) << craft;
    }
    // All four bands count as completed from here on, for the level select and for the results
    // after it.
    menu.completed_levels = {0, 1, 2, 3};
    for (int band = 0; band < BAND_COUNT; ++band) {
        menu.current_level = band;
        EXPECT_EQ(faults_of(MenuState::LevelSelect), std::vector<std::string>{}) << band;
    }
    menu.scores = {99995, 99995, 99995, 99995};
    EXPECT_EQ(faults_of(MenuState::Results), std::vector<std::string>{});
}

}  // namespace
