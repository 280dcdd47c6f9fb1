// The menu screens' pixels: background, main menu, address screen, pause, credits, pilot select,
// level select and results.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "menu/menu.h"
#include "platform/text/text.h"
#include "support/menu_test_events.h"

namespace {

// The screen tests put the menu into a state, draw it on a 1280 by 720 canvas and read the result
// back as single pixels, as counts of one exact colour inside a box, or as recorded layout items.
// Blended colours are checked against a second canvas that repeats the same drawing calls. Text
// boxes are derived from measured sizes, since glyphs depend on the font, and those tests stop
// when nothing can be measured. Fixed coordinates repeat the screens' layout, so moving an element
// means changing them here too.
constexpr Rgb STAT_TRACK{40, 40, 40};
// The meter colour of the bands that are not chosen. STAT_TRACK is the unfilled rest of both the
// pilot's stat bars and the result bars.
constexpr Rgb IDLE_METER{40, 40, 70};

struct Box {
    int x0, y0, x1, y1;  // half-open
};

// Only exact matches count. The smoothed edges of glyphs are blends and drop out, which is why
// text is checked with a lower bound and never with an exact count.
int count_pixels(const Canvas& canvas, Box box, Rgb color) {
    int count = 0;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            count += canvas.rgb_at(x, y) == color ? 1 : 0;
        }
    }
    return count;
}

// The smallest box holding every pixel of the colour; empty when there is none.
Box bounds_of(const Canvas& canvas, Box search, Rgb color) {
    // Starts inside out, with the left side at the search's right edge and so on, so the first
    // match sets all four sides: a single pixel at (5, 7) gives {5, 7, 6, 8}. Without a match the
    // width stays negative and fails the callers' width checks.
    Box found{search.x1, search.y1, search.x0, search.y0};
    for (int y = search.y0; y < search.y1; ++y) {
        for (int x = search.x0; x < search.x1; ++x) {
            if (canvas.rgb_at(x, y) == color) {
                found = {std::min(found.x0, x), std::min(found.y0, y), std::max(found.x1, x + 1),
                         std::max(found.y1, y + 1)};
            }
        }
    }
    return found;
}

// Divides by 720, not 719, and cuts the fractions off. Row 360 gives 6.5, 6.5 and 22.5, hence {6,
// 6, 22}; the last row gives just over 5, 5 and 15.
Rgb gradient_row(int y) {
    const double f = y / 720.0;
    return {static_cast<std::uint8_t>(8 * (1 - f) + 5 * f),
            static_cast<std::uint8_t>(8 * (1 - f) + 5 * f),
            static_cast<std::uint8_t>(30 * (1 - f) + 15 * f)};
}

class MenuScreensTest : public ::testing::Test {
  protected:
    MenuScreensTest() : menu(canvas) {
        // Replaces the menu's clock. The lambda reads now_ms at each call, so a test sets the time
        // simply by assigning it before a draw.
        menu.ticks_ms = [this] { return now_ms; };
    }
    // Assigns the state without starting a fade, so the screen is drawn at once.
    void draw(MenuState state) {
        menu.state = state;
        menu.draw();
    }
    // A pixel as it would be with one translucent star over the gradient row.
    static std::uint32_t star_over_row(int x, int y, int opacity) {
        // Blending with the same calls gives the same rounding as the menu's own star. Only the
        // one row needs a background, because only the star's centre is read.
        Canvas reference(1280, 720);
        reference.fill_rect({0, y, 1280, 1}, gradient_row(y));
        reference.fill_circle({static_cast<double>(x), static_cast<double>(y)}, 1,
                              Rgba(NEON_CYAN, static_cast<std::uint8_t>(opacity)));
        return reference.pixel(x, y);
    }

    Canvas canvas{1280, 720};
    MenuSystem menu;
    std::uint64_t now_ms = 0;
};

TEST_F(MenuScreensTest, BackgroundGradientRunsFromSpaceBlackToBlack) {
    draw(MenuState::Credits);
    EXPECT_EQ(canvas.rgb_at(3, 0), (Rgb{8, 8, 30}));
    EXPECT_EQ(canvas.rgb_at(3, 719), (Rgb{5, 5, 15}));
    EXPECT_EQ(canvas.rgb_at(3, 360), gradient_row(360));
    EXPECT_EQ(canvas.rgb_at(1279, 100), gradient_row(100));
}

TEST_F(MenuScreensTest, StarsStandAtFixedPlacesAndTwinkle) {
    draw(MenuState::MainMenu);
    EXPECT_EQ(canvas.pixel(50, 30), star_over_row(50, 30, 100)) << "star 0 at t = 0";
    // Each star's phase is shifted by 0.7 from the one before. For star 1 at time 0 that is 100 +
    // 155 * 0.644, cut to 199.
    const int star1_opacity = static_cast<int>(100 + 155 * std::fabs(std::sin(0.7)));
    EXPECT_EQ(canvas.pixel(187, 127), star_over_row(187, 127, star1_opacity));

    now_ms = 1571;  // half a period of the twinkle later: star 0 at full brightness
    draw(MenuState::MainMenu);
    const int star0_opacity = static_cast<int>(100 + 155 * std::fabs(std::sin(0.001 * 1571)));
    EXPECT_EQ(canvas.pixel(50, 30), star_over_row(50, 30, star0_opacity));
    // At 1571 ms the sine is a hair under 1, so the cast may cut 254.99 to 254 instead of reaching
    // 255.
    EXPECT_GE(star0_opacity, 254);
}

TEST_F(MenuScreensTest, MainMenuTitleIsOpaqueCyanOverItsGlow) {
    draw(MenuState::MainMenu);
    const TextSize title = TextRenderer::shared().measure("VANTORIX", 72);
    ASSERT_GT(title.w, 0) << "no font";
    // The right and bottom edges add the full size to the left and top, so an odd size loses
    // nothing to the halving: a width of 301 runs from 490 to 791.
    const Box title_box{640 - title.w / 2, 150 - title.h / 2, 640 - title.w / 2 + title.w,
                        150 - title.h / 2 + title.h};
    EXPECT_GT(count_pixels(canvas, title_box, NEON_CYAN), 200);
    // Only the glow copies reach past the title's own box, by up to 4 px.
    const Box right_of_title{title_box.x1, title_box.y0, title_box.x1 + 5, title_box.y1};
    // The glow copies are translucent, so where they lie alone they never give the pure colour.
    EXPECT_EQ(count_pixels(canvas, right_of_title, NEON_CYAN), 0);
    EXPECT_EQ(canvas.rgb_at(640, 333), NEON_CYAN) << "PLAY button fill";
    EXPECT_EQ(canvas.rgb_at(640, 403), NEON_MAGENTA) << "CHARACTERS button fill";
    EXPECT_EQ(canvas.rgb_at(640, 473), DIM_WHITE) << "CREDITS button fill";
}

TEST_F(MenuScreensTest, AddressScreenShowsTheLoadedSongOnlyWhenThereIsOne) {
    // Title and by-line are told apart by height alone: rows 480 to 504 for the one, 505 to 534
    // for the other, over the full width.
    const Box loaded_rows{0, 480, 1280, 505};
    const Box by_rows{0, 505, 1280, 535};
    draw(MenuState::UrlInput);
    EXPECT_EQ(count_pixels(canvas, loaded_rows, NEON_GREEN), 0);

    SongDescriptor song;
    song.title = "Night Drive";
    // An empty uploader leaves out the by-line although a song is loaded.
    song.uploader = "";
    menu.audio_info = song;
    draw(MenuState::UrlInput);
    EXPECT_GT(count_pixels(canvas, loaded_rows, NEON_GREEN), 0);
    EXPECT_EQ(count_pixels(canvas, by_rows, DIM_WHITE), 0) << "no uploader, no by-line";

    menu.audio_info->uploader = "Some Artist";
    draw(MenuState::UrlInput);
    EXPECT_GT(count_pixels(canvas, by_rows, DIM_WHITE), 0);
}

TEST_F(MenuScreensTest, LoadFailureIsShownInRedCentredAtTop300) {
    draw(MenuState::UrlInput);
    const Box screen_box{0, 0, 1280, 720};
    // Shows that nothing else on this screen is red, so any red found later belongs to the error
    // text.
    EXPECT_EQ(count_pixels(canvas, screen_box, NEON_RED), 0);

    menu.load_error = "Download failed: no audio found";
    draw(MenuState::UrlInput);
    const TextSize size = TextRenderer::shared().measure(menu.load_error, 20);
    ASSERT_GT(size.w, 0) << "no font";
    const Box red = bounds_of(canvas, screen_box, NEON_RED);
    const int left = 640 - size.w / 2;
    // The visible glyphs may be somewhat smaller than the measured box but must lie inside it; the
    // check on three quarters of the width rules out a text that was cut short.
    EXPECT_GE(red.x0, left);
    EXPECT_LE(red.x1, left + size.w);
    EXPECT_GE(red.y0, 300);
    EXPECT_LE(red.y1, 300 + size.h);
    EXPECT_GT(red.x1 - red.x0, size.w * 3 / 4) << "the whole text, not a fragment";

    menu.url_input.text = "https://example.test/next";
    menu.handle_event(key_event(SDLK_RETURN));
    // draw() assigns the state again, so the address screen is looked at wherever the submit has
    // led.
    draw(MenuState::UrlInput);
    EXPECT_EQ(count_pixels(canvas, screen_box, NEON_RED), 0) << "cleared by the next submit";
}

TEST(MetadataNumberText, IntegersHaveNoPointRealsKeepOne) {
    // The flag decides about the point, not the value: 96 prints as "96" or "96.0". Reals get no
    // more digits than they need, so 0.1 does not show its binary rounding error.
    EXPECT_EQ(format_metadata_number({96, true}), "96");
    EXPECT_EQ(format_metadata_number({96.0, false}), "96.0");
    EXPECT_EQ(format_metadata_number({95.5, false}), "95.5");
    EXPECT_EQ(format_metadata_number({0.1, false}), "0.1");
    EXPECT_EQ(format_decimal(1.0), "1.0");
    EXPECT_EQ(format_decimal(1.3), "1.3");
    EXPECT_EQ(format_decimal(0.7), "0.7");
    EXPECT_EQ(format_decimal(213.04), "213.04");
}

TEST_F(MenuScreensTest, PauseScreenDarkensThePlaySceneWithOpacity160) {
    canvas.fill(Rgb{200, 120, 40});
    draw(MenuState::Paused);
    Canvas expected(1280, 720);
    expected.fill(Rgb{200, 120, 40});
    // Black at 160 of 255 leaves about 37 percent of each channel, so the red of 200 falls to
    // about 75. The menu must paint this over the scene and not its own background. The two points
    // compared lie away from any text.
    expected.fill_rect({0, 0, 1280, 720}, Rgba(BLACK, 160));
    EXPECT_EQ(canvas.pixel(5, 700), expected.pixel(5, 700));
    EXPECT_EQ(canvas.pixel(1279, 0), expected.pixel(1279, 0));
    EXPECT_NE(canvas.rgb_at(5, 700), BLACK) << "the scene stays visible";
    EXPECT_EQ(canvas.rgb_at(640, 303), NEON_CYAN) << "RESUME";
    EXPECT_EQ(canvas.rgb_at(640, 383), NEON_RED) << "QUIT TO MENU";
}

TEST_F(MenuScreensTest, CreditsLinesStackEvery40PixelsWithHeadingsLarge) {
    draw(MenuState::Credits);
    const Box last_line{0, 600, 1280, 630};
    EXPECT_GT(count_pixels(canvas, last_line, DIM_WHITE), 0);
    const Box built_with{0, 320, 1280, 360};
    const TextSize size = TextRenderer::shared().measure("Built with SDL2 & yt-dlp", 36);
    ASSERT_GT(size.w, 0) << "no font";
    const Box ink = bounds_of(canvas, built_with, DIM_WHITE);
    EXPECT_GE(ink.x0, 640 - size.w / 2);
    // At 20 px, the size of the plain lines, the text would reach only about 56 percent of this
    // width and fail.
    EXPECT_GT(ink.x1 - ink.x0, size.w * 3 / 4) << "drawn at 36 px";
    EXPECT_GT(count_pixels(canvas, {0, 480, 1280, 540}, Rgb{60, 60, 80}), 0);
    EXPECT_EQ(count_pixels(canvas, {0, 160, 1280, 200}, DIM_WHITE), 0) << "line 1 is empty";
}

// The lines that say what becomes of the song: true of a game that downloads the whole song into
// a private temporary file and deletes it at exit; no claim of streaming, none about rights.
TEST_F(MenuScreensTest, SongLinesSayWhatTheGameDoes) {
    struct Line {
        MenuState screen;
        std::string text;
        int top;
        int size_px;
    };
    const Line lines[] = {
        {MenuState::MainMenu, "Songs are downloaded for play and deleted when the game closes", 690,
         16},
        {MenuState::Credits, "Audio fetched from YouTube/SoundCloud by yt-dlp", 360, 20},
        {MenuState::Credits, "Play only music you have the right to use", 400, 20},
    };
    for (const Line& line : lines) {
        canvas.record_layout(true);
        draw(line.screen);
        // Needed because a text that was never drawn would pass through the loop without a single
        // failed check.
        bool found = false;
        for (const LayoutItem& item : canvas.layout()) {
            // These two checks apply to every item on the screen, not just to the line looked for.
            // They are case-sensitive.
            EXPECT_EQ(item.name.find("stream"), std::string::npos) << item.name;
            EXPECT_EQ(item.name.find("copyright"), std::string::npos) << item.name;
            if (item.name == line.text) {
                found = true;
                EXPECT_EQ(item.glyphs.x, 640 - item.glyphs.w / 2) << line.text;
                EXPECT_EQ(item.glyphs.y, line.top) << line.text;
                EXPECT_EQ(item.size_px, line.size_px) << line.text;
                EXPECT_EQ(item.color, DIM_WHITE) << line.text;
            }
        }
        EXPECT_TRUE(found) << line.text;
    }
}

// ---- pilot select ----

TEST_F(MenuScreensTest, StatBarsScaleTheRatingToSixtyPixels) {
    struct StatBar {
        int value;
        int width;
    };
    // The width is value * 60 / 8 with the fraction cut off: 3 gives 22.5 and so 22, while 8 fills
    // the bar.
    const StatBar widths[] = {{2, 15}, {3, 22}, {4, 30}, {5, 37}, {6, 45}, {7, 52}, {8, 60}};
    for (int craft = 0; craft < static_cast<int>(CHARACTERS.size()); ++craft) {
        menu.selected_character = craft;
        draw(MenuState::CharacterSelect);
        const CraftRecord& record = CHARACTERS[craft];
        const int values[] = {record.speed, record.handling, record.shield};
        for (int i = 0; i < 3; ++i) {
            // The three bars start at 510, 610 and 710.
            const int left = 640 - 150 + 100 * i + 20;
            int expected = -1;
            for (const StatBar& bar : widths) {
                expected = bar.value == values[i] ? bar.width : expected;
            }
            // A rating that is not in the table ends the test here, before -1 could be used as a
            // width.
            ASSERT_NE(expected, -1) << "value " << values[i];
            EXPECT_EQ(canvas.rgb_at(left + expected - 1, 364), record.color)
                << record.name << " stat " << i;
            // The last filled pixel and the first unfilled one together fix the width exactly. A
            // full bar has no unfilled pixel to look at.
            if (expected < 60) {
                EXPECT_EQ(canvas.rgb_at(left + expected, 364), STAT_TRACK)
                    << record.name << " stat " << i;
            }
        }
    }
}

TEST_F(MenuScreensTest, SelectorDotMarksTheChosenCraft) {
    for (int chosen = 0; chosen < 5; ++chosen) {
        menu.selected_character = chosen;
        draw(MenuState::CharacterSelect);
        for (int i = 0; i < 5; ++i) {
            // Five dots 15 px apart, from 610 to 670, are centred on 640.
            EXPECT_EQ(canvas.rgb_at(610 + 15 * i, 415), i == chosen ? NEON_CYAN : DIM_WHITE)
                << "chosen " << chosen << " dot " << i;
        }
    }
}

TEST_F(MenuScreensTest, PreviewIsSolidOnlyBeforeTheFirstShip) {
    const Box preview_box{540, 130, 740, 260};
    for (int craft = 0; craft < 5; ++craft) {
        menu.selected_character = craft;
        // The previous round left a ship behind, and without this reset the solid preview would be
        // seen for the first craft only.
        menu.player = nullptr;
        draw(MenuState::CharacterSelect);
        EXPECT_EQ(canvas.rgb_at(640, 190), CHARACTERS[craft].color) << craft;
        EXPECT_GT(count_pixels(canvas, preview_box, WHITE), 0) << "outline of craft " << craft;

        menu.set_player(std::make_shared<PlayerShip>(CHARACTERS[craft]));
        draw(MenuState::CharacterSelect);
        // The glow is translucent: the centre shows neither the craft's full colour nor the bare
        // background.
        EXPECT_NE(canvas.rgb_at(640, 190), CHARACTERS[craft].color) << craft;
        EXPECT_NE(canvas.rgb_at(640, 190), gradient_row(190)) << "the glow copies remain";
        EXPECT_EQ(count_pixels(canvas, preview_box, WHITE), 0) << "no outline for craft " << craft;
    }
}

TEST_F(MenuScreensTest, SpecialLineOnlyForTheCraftWithASpecial) {
    const Box special_rows{0, 385, 1280, 405};
    for (int craft = 0; craft < 5; ++craft) {
        menu.selected_character = craft;
        draw(MenuState::CharacterSelect);
        const bool has_special = CHARACTERS[craft].special.has_value();
        // Compares both ways, so a line shown for a craft without a special fails just like a
        // missing one.
        EXPECT_EQ(count_pixels(canvas, special_rows, NEON_ORANGE) > 0, has_special) << craft;
    }
}

// ---- level select ----

bool meter_bottom_is(const Canvas& canvas, int band, Rgb color) {
    const int x = 640 - 170 + 120 * band + 25;
    return canvas.rgb_at(x, 292) == color || canvas.rgb_at(x - 1, 292) == color;
}

TEST_F(MenuScreensTest, ChosenBandMeterTakesTheBandColour) {
    menu.current_level = 2;
    draw(MenuState::LevelSelect);
    for (int band = 0; band < 4; ++band) {
        EXPECT_TRUE(meter_bottom_is(canvas, band, band == 2 ? FREQ_COLORS[band] : IDLE_METER))
            << band;
    }
    // This point is the centre of band 0's button, which is 100 px high from 330. Choosing it must
    // also turn band 2's meter back to idle.
    menu.handle_event(motion_event(470, 380));
    menu.handle_event(press_event(470, 380));
    draw(MenuState::LevelSelect);
    EXPECT_TRUE(meter_bottom_is(canvas, 0, FREQ_COLORS[0]));
    EXPECT_TRUE(meter_bottom_is(canvas, 2, IDLE_METER));
}

TEST_F(MenuScreensTest, ClearedMarksAndSongLine) {
    menu.completed_levels = {1, 3};
    draw(MenuState::LevelSelect);
    for (int band = 0; band < 4; ++band) {
        // Under the band's button (100 px high, top 330), centred on it.
        const int centre = 640 - 170 + 120 * band;
        // The box starts 6 px under the button's lower edge at 430. Its width of 110 px is less
        // than the 120 px between bands, which keeps a neighbour's mark out of the count.
        const Box mark{centre - 55, 436, centre + 55, 460};
        const bool cleared = band == 1 || band == 3;
        EXPECT_EQ(count_pixels(canvas, mark, NEON_GREEN) > 0, cleared) << band;
    }
    const Box song_rows{0, 100, 1280, 125};
    EXPECT_EQ(count_pixels(canvas, song_rows, DIM_WHITE), 0);
    SongDescriptor song;
    song.title = "Night Drive";
    song.uploader = "Some Artist";
    menu.audio_info = song;
    draw(MenuState::LevelSelect);
    EXPECT_GT(count_pixels(canvas, song_rows, DIM_WHITE), 0);
}

TEST_F(MenuScreensTest, OnlyTheChosenBandsDescriptionCentredUnderTheMeters) {
    const std::string descriptions[] = {
        "Bass frequencies — slow, wide walls", "Midrange — varied patterns",
        "High-mid — narrow, fast obstacles", "Treble — dense, rapid-fire grids"};
    for (int band = 0; band < 4; ++band) {
        menu.current_level = band;
        canvas.record_layout(true);
        draw(MenuState::LevelSelect);
        int shown = 0;
        for (const LayoutItem& item : canvas.layout()) {
            // Each item is compared with all four descriptions, so another band's text showing up
            // is caught too and not just the absence of the right one.
            for (int other = 0; other < 4; ++other) {
                if (item.name != descriptions[other]) {
                    continue;
                }
                ++shown;
                EXPECT_EQ(other, band);
                // Centred on 700, midway between the first meter's centre (520) and the last's.
                EXPECT_EQ(item.glyphs.x, 700 - item.glyphs.w / 2) << band;
                EXPECT_EQ(item.glyphs.y, 307) << band;
            }
        }
        EXPECT_EQ(shown, 1) << band;
    }
}

// ---- results ----

TEST_F(MenuScreensTest, ResultBarsScaleScoresToThreeHundredPixels) {
    menu.scores = {2500, 5000, 0, 7200};
    draw(MenuState::Results);
    const int left = 490;
    // 5000 points fill the bar, so 2500 give 150 px. 7200 would give 432 and is held at 300.
    const int expected_fill[] = {150, 300, 0, 300};
    // Each bar lies 2 px under its score line's 36 px line and is 8 px high.
    const int line_height = TextRenderer::shared().measure("", 36).h;
    ASSERT_GT(line_height, 0) << "no font";
    for (int band = 0; band < 4; ++band) {
        // The score lines are 50 px apart from 160 on; the final 4 puts the sample at half the
        // bar's height.
        const int y = 160 + 50 * band + line_height + 2 + 4;
        const int fill = expected_fill[band];
        // An empty bar has no last filled pixel, and a full one has no track left to sample.
        if (fill > 0) {
            EXPECT_EQ(canvas.rgb_at(left + fill - 1, y), FREQ_COLORS[band]) << band;
        }
        if (fill < 300) {
            EXPECT_EQ(canvas.rgb_at(left + fill, y), STAT_TRACK) << band;
            // The track must reach all the way to 300 px, whatever the score.
            EXPECT_EQ(canvas.rgb_at(left + 299, y), STAT_TRACK) << band;
        }
    }
    EXPECT_GT(count_pixels(canvas, {0, 370, 1280, 405}, NEON_ORANGE), 0) << "total";
    EXPECT_EQ(canvas.rgb_at(530, 643), NEON_CYAN) << "PLAY AGAIN";
    EXPECT_EQ(canvas.rgb_at(750, 643), NEON_MAGENTA) << "MAIN MENU";
}

TEST_F(MenuScreensTest, PlayingDrawsNothing) {
    canvas.fill(Rgb{1, 2, 3});
    draw(MenuState::Playing);
    // All 921600 pixels must keep the fill colour: the menu leaves the canvas alone during play,
    // without even its background.
    EXPECT_EQ(count_pixels(canvas, {0, 0, 1280, 720}, Rgb{1, 2, 3}), 1280 * 720);
}

}  // namespace
