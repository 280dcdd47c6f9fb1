// The two widgets: Button hover, clicks and drawing; TextInput focus, typing, paste, Return and
// drawing.
#include <gtest/gtest.h>

#include <string>

#include "menu/menu.h"
#include "platform/text/text.h"
#include "platform/text/unicode.h"
#include "support/menu_test_events.h"

namespace {

// Feeds single events to a Button or TextInput without a menu around them, then checks the return
// value, the public fields or the pixels drawn. handle_event() returns true only for a result the
// owner must act on: a click for a button, Return for a focused field. Buttons click on the hover
// flag set by the last motion, while a field takes focus from the position of the press itself.
// Drawing tests paint on a black canvas and compare exact colours, and several first make sure
// that a font could be measured.
const IRect BUTTON_RECT{100, 200, 120, 40};
// Covers x 390 to 889 and y 340 to 379. The focus cases and the drawing checks below rely on these
// edges.
const IRect FIELD_RECT{390, 340, 500, 40};

// Appends whole pieces, so a piece of several bytes counts as one. repeat() with a three-byte
// character and 3 gives 9 bytes; a count of 0 gives an empty string.
std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// ---- Button ----

struct HoverCase {
    int x;
    int y;
    // Serves as the expected hover flag after a motion and as the expected result of the press
    // that follows.
    bool inside;
};

class ButtonHoverTest : public ::testing::TestWithParam<HoverCase> {};

// The rectangle is half-open. With x 100 and width 120 the last pixel inside is 219 and 220 is
// already outside; in y the last one is 239.
TEST_P(ButtonHoverTest, LeftAndTopEdgesInsideRightAndBottomOutside) {
    Button button(BUTTON_RECT, "OK");
    const HoverCase c = GetParam();
    // A motion is never reported as a click, not even when it enters the button.
    EXPECT_FALSE(button.handle_event(motion_event(c.x, c.y)));
    EXPECT_EQ(button.hovered, c.inside);
    EXPECT_EQ(button.handle_event(press_event(c.x, c.y)), c.inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, ButtonHoverTest,
                         ::testing::Values(HoverCase{100, 200, true}, HoverCase{219, 239, true},
                                           HoverCase{220, 220, false}, HoverCase{150, 240, false},
                                           HoverCase{99, 220, false}, HoverCase{150, 199, false}));

// The press coordinates are ignored both ways: a press inside fails without an earlier motion, and
// one at (900, 700) clicks while the flag is still set.
TEST(Button, PressUsesHoverFromLastMotionNotThePressPosition) {
    Button button(BUTTON_RECT, "OK");
    EXPECT_FALSE(button.handle_event(press_event(150, 220)))
        << "no motion seen yet, so a press inside does not click";
    button.handle_event(motion_event(150, 220));
    EXPECT_TRUE(button.handle_event(press_event(900, 700))) << "hover is kept until next motion";
    button.handle_event(motion_event(900, 700));
    EXPECT_FALSE(button.handle_event(press_event(150, 220)));
}

// Hover is set once and must survive all of these events, so a false result for the wheel or the
// key cannot come from a lost hover.
TEST(Button, AnyMouseButtonClicksButWheelAndKeysDoNot) {
    Button button(BUTTON_RECT, "OK");
    button.handle_event(motion_event(150, 220));
    for (Uint8 mouse_button :
         {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1}) {
        EXPECT_TRUE(button.handle_event(press_event(150, 220, mouse_button))) << int{mouse_button};
    }
    EXPECT_FALSE(button.handle_event(wheel_event()));
    EXPECT_FALSE(button.handle_event(key_event(SDLK_RETURN)));
    EXPECT_TRUE(button.hovered);
}

// Switching a button off clears the flag and blocks motion from setting it. Switching it on again
// does not restore it, so a button that reappears under a resting pointer cannot be clicked by
// accident.
TEST(Button, InactiveButtonNeverClicksAndKeepsNoHover) {
    Button button(BUTTON_RECT, "OK");
    button.handle_event(motion_event(150, 220));
    button.set_active(false);
    EXPECT_FALSE(button.hovered);
    EXPECT_FALSE(button.handle_event(motion_event(150, 220)));
    EXPECT_FALSE(button.hovered);
    EXPECT_FALSE(button.handle_event(press_event(150, 220)));
    button.set_active(true);
    EXPECT_FALSE(button.handle_event(press_event(150, 220))) << "needs a new motion after return";
}

TEST(Button, HoverColourDefaultsToColour) {
    EXPECT_EQ(Button(BUTTON_RECT, "A", NEON_ORANGE).hover_color, NEON_ORANGE);
    EXPECT_EQ(Button(BUTTON_RECT, "A", NEON_ORANGE, WHITE).hover_color, WHITE);
    EXPECT_EQ(Button(BUTTON_RECT, "A").color, NEON_CYAN);
    EXPECT_EQ(Button(BUTTON_RECT, "A").text_color, WHITE);
}

// The outline is 2 px wide, so x 100 and 101 are white, as is the last column 219, while 220 is
// still background. The fill is read 6 px in, clear of both the outline and the short label.
TEST(ButtonDraw, FillFollowsHoverOutlineIsWhiteAndInactiveDrawsNothing) {
    Canvas canvas(1280, 720);
    Button button(BUTTON_RECT, "OK", NEON_ORANGE, Rgb{200, 100, 0});
    const int mid_y = BUTTON_RECT.y + BUTTON_RECT.h / 2;
    button.draw(canvas);
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x + 6, mid_y), NEON_ORANGE);
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x, mid_y), WHITE);
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x + 1, mid_y), WHITE);
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x + BUTTON_RECT.w - 1, mid_y), WHITE);
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x + BUTTON_RECT.w, mid_y), (Rgb{0, 0, 0}));
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x, BUTTON_RECT.y), (Rgb{0, 0, 0})) << "rounded corner";

    button.handle_event(motion_event(150, 220));
    // Draws over the first picture on purpose: the new fill has to replace the old colour
    // completely.
    button.draw(canvas);
    EXPECT_EQ(canvas.rgb_at(BUTTON_RECT.x + 6, mid_y), (Rgb{200, 100, 0}));

    // A new canvas, since the other one already holds a button and could not show that nothing was
    // drawn.
    Canvas untouched(1280, 720);
    button.set_active(false);
    button.draw(untouched);
    EXPECT_EQ(untouched.rgb_at(BUTTON_RECT.x + 6, mid_y), (Rgb{0, 0, 0}));
}

TEST(ButtonDraw, LabelIsCentredOnTheRectangle) {
    Canvas canvas(1280, 720);
    // Black fill and a green label leave the label as the only green on the canvas, so its pixels
    // can be counted by colour.
    Button button(BUTTON_RECT, "OK", Rgb{0, 0, 0}, std::nullopt, NEON_GREEN);
    button.draw(canvas);
    const TextSize size = TextRenderer::shared().measure("OK", 28);
    ASSERT_GT(size.w, 0) << "no font";
    // Halves are taken separately in integers. Writing (w - size.w) / 2 instead could shift the
    // expected box by 1 px for odd sizes.
    const int left = BUTTON_RECT.x + BUTTON_RECT.w / 2 - size.w / 2;
    const int top = BUTTON_RECT.y + BUTTON_RECT.h / 2 - size.h / 2;
    int inside = 0;
    int outside = 0;
    for (int y = BUTTON_RECT.y; y < BUTTON_RECT.y + BUTTON_RECT.h; ++y) {
        for (int x = BUTTON_RECT.x; x < BUTTON_RECT.x + BUTTON_RECT.w; ++x) {
            // Matches the exact colour, so only fully covered pixels count and blended glyph edges
            // are left out.
            if (canvas.rgb_at(x, y) == NEON_GREEN) {
                const bool in_box = x >= left && x < left + size.w && y >= top && y < top + size.h;
                (in_box ? inside : outside)++;
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST(ButtonDraw, LabelTooWideIsDrawnSmallerInsideTheOutline) {
    Canvas canvas(1280, 720);
    const IRect band_button{100, 200, 100, 100};
    Button button(band_button, "HIGH (Treble)", Rgb{0, 0, 0}, std::nullopt, NEON_GREEN);
    button.draw(canvas);
    // Confirms that the label really is wider than the 100 px button at size 28. Without this the
    // test would pass for a label that never needed shrinking.
    ASSERT_GT(TextRenderer::shared().measure("HIGH (Treble)", 28).w, band_button.w) << "no font";
    // The outline's 2 px and the label's spare of 3 px on every side stay free of the label.
    const IRect room = grown(band_button, -5);
    int inside = 0;
    int outside = 0;
    // Scans 50 px or more beyond the button on each side, so text spilling out of it is counted as
    // outside.
    for (int y = 150; y < 350; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (canvas.rgb_at(x, y) == NEON_GREEN) {
                (intersection(room, {x, y, 1, 1}) == IRect{x, y, 1, 1} ? inside : outside)++;
            }
        }
    }
    // Asks for a fair number of pixels, so a label shrunk to almost nothing fails too.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

// ---- TextInput ----

// A field with a fixed clipboard text, focused unless asked otherwise.
struct FieldFixture {
    std::string clipboard_text;
    // The lambda captures this and reads clipboard_text at paste time, so a test may set the text
    // after construction. A copied or moved fixture would still read from the old object, so it
    // must stay where it was built.
    TextInput field{FIELD_RECT, "Paste here...", 200, [this] { return clipboard_text; }};

    // Takes focus through a real press, as a user would, so each test with the default argument
    // also depends on press-to-focus.
    explicit FieldFixture(bool focus = true) {
        if (focus) {
            field.handle_event(press_event(FIELD_RECT.x + 5, FIELD_RECT.y + 5));
        }
    }
    void type(std::string_view text) { field.handle_event(text_event(text)); }
    // Sends only the key press, not the release, which matters for the test that types a v after
    // pasting.
    bool paste(Uint16 mod = KMOD_LCTRL) { return field.handle_event(key_event(SDLK_v, mod)); }
};

// Each case starts focused, so a press inside must keep the focus and one outside must remove it.
// The corners (390, 340) and (889, 379) are inside; 890 and 380 are just past the edge.
TEST(TextInputFocus, PressInsideFocusesAndPressElsewhereRemovesFocus) {
    struct Case {
        int x;
        int y;
        bool focused;
    };
    const Case cases[] = {{390, 340, true},  {889, 379, true},  {890, 360, false},
                          {500, 380, false}, {389, 360, false}, {80, 40, false}};
    for (const Case& c : cases) {
        FieldFixture fixture(true);
        // Gaining or losing focus is not a submit, so the result is false in both cases.
        EXPECT_FALSE(fixture.field.handle_event(press_event(c.x, c.y)));
        EXPECT_EQ(fixture.field.active, c.focused) << c.x << "," << c.y;
    }
    FieldFixture unfocused(false);
    unfocused.field.handle_event(motion_event(500, 360));
    EXPECT_FALSE(unfocused.field.active) << "motion does not focus";
}

TEST(TextInputTyping, AppendsTypedTextOnlyWhileFocused) {
    FieldFixture fixture(false);
    fixture.type("a");
    EXPECT_EQ(fixture.field.text, "");
    fixture.field.handle_event(press_event(400, 350));
    fixture.type("a");
    fixture.type(" ");
    fixture.type("b");
    EXPECT_EQ(fixture.field.text, "a b");
}

// One bad character rejects the whole typed text: "a\tb" adds nothing, not even the letters. Paste
// differs, as it drops only the bad characters and keeps the rest.
TEST(TextInputTyping, RejectsNonPrintableTypedText) {
    const std::string_view rejected[] = {"\t",           "\n",
                                         "\r",           "\x1b",
                                         "\x7f",         "\xc2\x85",
                                         "\xc2\xa0",     "\xc2\xad",
                                         "\xe2\x80\x8b", "\xe2\x80\xa8",
                                         "\xe2\x80\xae", "\xef\xbb\xbf",
                                         "\xee\x80\x80", "\xf3\xb0\x80\x80",
                                         "\xe3\x80\x80", "\xef\xbf\xbe",
                                         "\xff",         "\xc3",
                                         "\xed\xa0\x80", "a\tb"};
    for (std::string_view typed : rejected) {
        // A new field for each entry, so a failure points at one input and leftovers cannot affect
        // the next.
        FieldFixture fixture;
        fixture.type(typed);
        EXPECT_EQ(fixture.field.text, "") << "typed bytes of length " << typed.size();
    }
    // The accepted inputs share one field, which also shows that they are appended in order and
    // byte for byte. The plain space counts as printable.
    FieldFixture fixture;
    for (std::string_view typed : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "?", " "}) {
        fixture.type(typed);
    }
    EXPECT_EQ(fixture.field.text, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80? ");
}

// 199 letters plus one two-byte character make 200 code points but 201 bytes. A limit in bytes
// would have refused that character.
TEST(TextInputTyping, LimitCountsCodePointsNotBytes) {
    FieldFixture fixture;
    fixture.field.text = repeat("a", 199);
    fixture.type("\xc3\xa9");
    EXPECT_EQ(unicode::length(fixture.field.text), 200u);
    fixture.type("b");
    EXPECT_EQ(unicode::length(fixture.field.text), 200u) << "typing at the limit is ignored";
    // The last byte still belongs to the two-byte character, so the "b" was refused and did not
    // replace anything.
    EXPECT_EQ(fixture.field.text.back(), '\xa9');

    TextInput small(FIELD_RECT, "", 3, [] { return std::string(); });
    small.active = true;
    // Five characters of three bytes each are typed at a limit of 3. Three of them stay, 9 bytes
    // in all, so a small limit is not taken as bytes either.
    for (int i = 0; i < 5; ++i) {
        small.handle_event(text_event("\xe2\x82\xac"));
    }
    EXPECT_EQ(small.text, repeat("\xe2\x82\xac", 3));
}

TEST(TextInputTyping, BackspaceRemovesOneWholeCharacter) {
    FieldFixture fixture;
    // Holds characters of 1, 2 and 4 bytes. Backspace must take 4, then 2, then 1 byte, or a
    // broken sequence would stay in the text.
    fixture.field.text = "a\xc3\xa9\xf0\x9f\x98\x80";
    fixture.field.handle_event(key_event(SDLK_BACKSPACE));
    EXPECT_EQ(fixture.field.text, "a\xc3\xa9");
    fixture.field.handle_event(key_event(SDLK_BACKSPACE));
    EXPECT_EQ(fixture.field.text, "a");
    fixture.field.handle_event(key_event(SDLK_BACKSPACE));
    // The field is already empty at this point, so this press must do nothing.
    fixture.field.handle_event(key_event(SDLK_BACKSPACE));
    EXPECT_EQ(fixture.field.text, "");

    FieldFixture unfocused(false);
    unfocused.field.text = "ab";
    unfocused.field.handle_event(key_event(SDLK_BACKSPACE));
    EXPECT_EQ(unfocused.field.text, "ab");
}

// True is the signal to submit. The field leaves its text and focus alone, so clearing either is
// up to the owner.
TEST(TextInputReturn, SubmitsOnlyWhileFocusedAndKeepsTextAndFocus) {
    FieldFixture fixture;
    fixture.field.text = "song";
    EXPECT_TRUE(fixture.field.handle_event(key_event(SDLK_RETURN)));
    EXPECT_EQ(fixture.field.text, "song");
    EXPECT_TRUE(fixture.field.active);
    EXPECT_FALSE(fixture.field.handle_event(key_event(SDLK_KP_ENTER))) << "keypad Enter";
    EXPECT_FALSE(fixture.field.handle_event(key_event(SDLK_ESCAPE)));
    EXPECT_EQ(fixture.field.text, "song");

    FieldFixture unfocused(false);
    EXPECT_FALSE(unfocused.field.handle_event(key_event(SDLK_RETURN)));
}

// 195 characters leave room for 5, so the first five digits go in and the rest is lost. A paste
// that is too long is cut, not refused, and it is not a submit.
TEST(TextInputPaste, CutsAtTheLimit) {
    FieldFixture fixture;
    fixture.field.text = repeat("x", 195);
    fixture.clipboard_text = "0123456789";
    EXPECT_FALSE(fixture.paste());
    EXPECT_EQ(fixture.field.text, repeat("x", 195) + "01234");
}

// There is room for 2 of the 3 characters, which is 4 bytes. Counting bytes would let in only one.
TEST(TextInputPaste, CutsMultiByteTextByCharacters) {
    FieldFixture fixture;
    fixture.field.text = repeat("x", 198);
    fixture.clipboard_text = "\xc3\xa9\xc3\xa9\xc3\xa9";
    fixture.paste();
    EXPECT_EQ(fixture.field.text, repeat("x", 198) + "\xc3\xa9\xc3\xa9");
}

TEST(TextInputPaste, DropsLineBreaksTabsAndOtherNonPrintableCharacters) {
    FieldFixture fixture;
    using namespace std::string_literals;
    // The s suffix keeps the zero byte, which would end a plain C string. The literal is split
    // after \x00 because the f of "five" is a hex digit and would otherwise be read as part of the
    // escape.
    fixture.clipboard_text =
        "one two\r\nthree\tfour\n\x00"
        "five\xe2\x80\x8b\xff six"s;
    fixture.paste();
    // Dropped characters leave no space behind, so "two" and "three" run together, while the
    // ordinary spaces stay.
    EXPECT_EQ(fixture.field.text, "one twothreefourfive six");
}

// Unassigned code points anywhere, also inside blocks that are otherwise assigned.
TEST(TextInputPaste, DropsUnassignedCharacters) {
    FieldFixture fixture;
    fixture.clipboard_text = "a\u0378b\u0590c\U0001fbff";
    fixture.paste();
    EXPECT_EQ(fixture.field.text, "abc");
}

// Uses the right-hand GUI key, so the modifier test cannot be tied to the left one. Shift with V
// is ordinary typing and must not paste.
TEST(TextInputPaste, MetaVPastesAndPlainVDoesNot) {
    FieldFixture fixture;
    fixture.clipboard_text = "abc";
    fixture.paste(KMOD_RGUI);
    EXPECT_EQ(fixture.field.text, "abc");
    fixture.paste(KMOD_NONE);
    fixture.paste(KMOD_SHIFT);
    EXPECT_EQ(fixture.field.text, "abc");

    FieldFixture unfocused(false);
    unfocused.clipboard_text = "abc";
    unfocused.paste();
    EXPECT_EQ(unfocused.field.text, "");
}

// The shortcut is consumed even with nothing to paste. From then on a typed v is swallowed until
// the key is released; without the release clearing this, the user could not type a v afterwards.
TEST(TextInputPaste, EmptyClipboardTypesNothingNotEvenTheV) {
    FieldFixture fixture;
    fixture.field.text = "ab";
    fixture.paste();
    // Should the platform also report the letter as typed text, it must not land in the field.
    fixture.type("v");
    EXPECT_EQ(fixture.field.text, "ab");
    fixture.field.handle_event(key_up_event(SDLK_v));
    fixture.type("v");
    EXPECT_EQ(fixture.field.text, "abv") << "a later, real v is typed";
}

// Trimming works on the returned text only, so the cursor and the spaces the user typed stay as
// they are. Inner spaces are kept, and a field of blanks gives an empty string.
TEST(TextInput, GetTextTrimsWithoutChangingTheField) {
    FieldFixture fixture;
    fixture.field.text = "   word  ";
    EXPECT_EQ(fixture.field.get_text(), "word");
    EXPECT_EQ(fixture.field.text, "   word  ");
    fixture.field.text = "  a b  ";
    EXPECT_EQ(fixture.field.get_text(), "a b");
    fixture.field.text = "    ";
    EXPECT_EQ(fixture.field.get_text(), "");
}

// The timer has to exceed 30, not just reach it: after 30 updates of 1.0 the cursor is still
// shown, and the 31st flips it and sets the timer to 0.
TEST(TextInput, CursorFlipsWhenTheTimerPassesThirty) {
    FieldFixture fixture;
    for (int frame = 1; frame <= 30; ++frame) {
        fixture.field.update(1.0);
    }
    EXPECT_TRUE(fixture.field.cursor_visible);
    fixture.field.update(1.0);
    EXPECT_FALSE(fixture.field.cursor_visible) << "flips on the 31st frame";
    EXPECT_EQ(fixture.field.cursor_timer, 0);
    for (int frame = 1; frame <= 31; ++frame) {
        fixture.field.update(1.0);
    }
    EXPECT_TRUE(fixture.field.cursor_visible);
    // One large step of 45 flips once and resets to 0 instead of carrying 15 over, so a long frame
    // does not shorten the next blink.
    fixture.field.update(45.0);
    EXPECT_FALSE(fixture.field.cursor_visible);
    EXPECT_EQ(fixture.field.cursor_timer, 0) << "the excess is dropped";
}

// ---- TextInput drawing ----

bool column_has(const Canvas& canvas, int x, int y_from, int y_to, Rgb color) {
    // y_to is not included, so an empty range finds nothing and returns false.
    for (int y = y_from; y < y_to; ++y) {
        if (canvas.rgb_at(x, y) == color) {
            return true;
        }
    }
    return false;
}

TEST(TextInputDraw, EmptyFocusedFieldShowsPlaceholderWithCursorRightOfIt) {
    Canvas canvas(1280, 720);
    FieldFixture fixture;
    fixture.field.draw(canvas);
    const TextSize size = TextRenderer::shared().measure("Paste here...", 24);
    ASSERT_GT(size.w, 0) << "no font";
    const int mid_y = FIELD_RECT.y + FIELD_RECT.h / 2;
    // Read 5 px in, between the outline and the text, which starts 10 px from the left edge.
    EXPECT_EQ(canvas.rgb_at(FIELD_RECT.x + 5, mid_y), (Rgb{10, 10, 40}));
    EXPECT_EQ(canvas.rgb_at(FIELD_RECT.x, mid_y), NEON_CYAN);
    // Text start, placeholder width and a gap of 2 px. With nothing typed the cursor stands after
    // the placeholder, not at the start of the field.
    const int cursor_x = FIELD_RECT.x + 10 + size.w + 2;
    // Accepts either of two neighbouring columns, so the check does not depend on which way a line
    // is rounded around cursor_x.
    EXPECT_TRUE(canvas.rgb_at(cursor_x - 1, mid_y) == WHITE ||
                canvas.rgb_at(cursor_x, mid_y) == WHITE);
    EXPECT_EQ(canvas.rgb_at(cursor_x + 3, mid_y), (Rgb{10, 10, 40}));
    bool placeholder_dim = false;
    // Stops before the cursor and looks for a single exact match, since blended glyph edges have
    // other colours.
    for (int x = FIELD_RECT.x + 10; x < cursor_x - 2; ++x) {
        placeholder_dim =
            placeholder_dim || column_has(canvas, x, FIELD_RECT.y, FIELD_RECT.y + 40, DIM_WHITE);
    }
    EXPECT_TRUE(placeholder_dim);

    Canvas blinked(1280, 720);
    fixture.field.cursor_visible = false;
    fixture.field.draw(blinked);
    EXPECT_NE(blinked.rgb_at(cursor_x - 1, mid_y), WHITE);
    EXPECT_NE(blinked.rgb_at(cursor_x, mid_y), WHITE);
}

TEST(TextInputDraw, UnfocusedOutlineIsDimAndLongTextIsClippedInsideTheBox) {
    Canvas canvas(1280, 720);
    // Reaches to x 1009, well past the field's right edge at 890. The caller's clip therefore
    // cannot be what stops the text; the field has to set its own.
    const IRect saved{10, 10, 1000, 700};
    canvas.set_clip(saved);
    FieldFixture fixture(false);
    // Set directly and far wider than the 500 px box, so clipping has to happen.
    fixture.field.text = repeat("W", 200);
    fixture.field.draw(canvas);
    EXPECT_EQ(canvas.clip(), saved) << "the caller's clip is restored";
    canvas.clear_clip();
    const int mid_y = FIELD_RECT.y + FIELD_RECT.h / 2;
    EXPECT_EQ(canvas.rgb_at(FIELD_RECT.x + 1, mid_y), DIM_WHITE);
    // The last column still shows the dim outline although white text runs up to it, so the text
    // is clipped within the outline as well.
    EXPECT_EQ(canvas.rgb_at(FIELD_RECT.x + FIELD_RECT.w - 1, mid_y), DIM_WHITE);
    EXPECT_TRUE(column_has(canvas, FIELD_RECT.x + FIELD_RECT.w - 10, FIELD_RECT.y,
                           FIELD_RECT.y + 40, WHITE))
        << "the text runs to the right edge";
    // Searches 40 columns to the right of the box, with 10 px more above and below, for any white
    // that got past the clip.
    for (int x = FIELD_RECT.x + FIELD_RECT.w; x < FIELD_RECT.x + FIELD_RECT.w + 40; ++x) {
        EXPECT_FALSE(column_has(canvas, x, FIELD_RECT.y - 10, FIELD_RECT.y + 50, WHITE)) << x;
    }
}

}  // namespace
