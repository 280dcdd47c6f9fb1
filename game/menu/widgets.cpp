// Button and TextInput: the two widgets every menu screen is built from.
#include <algorithm>
#include <utility>

#include "menu/menu.h"
#include "platform/input/clipboard.h"
#include "platform/text/text.h"
#include "platform/text/unicode.h"

namespace {

// Provides a push button and a one-line text field that take SDL events and paint themselves. Both
// report through the return value of handle_event: true means a press on the button, or Return in
// the focused field. Events change the state that the const draw methods show, such as hovering,
// focus and text. Text enters the field by typing, pasting or offer_text, each with its own check
// of characters and length, and leaves it trimmed through get_text.
constexpr int BUTTON_CORNER_RADIUS = 6;
constexpr int BUTTON_OUTLINE_PX = 2;
constexpr int FIELD_TEXT_PX = 24;
constexpr int FIELD_CORNER_RADIUS = 4;
constexpr int FIELD_PADDING_X = 10;
constexpr int FIELD_CLIP_INSET = 2;
constexpr int CURSOR_GAP = 2;
constexpr int CURSOR_INSET_Y = 8;
// In the units of dt that update receives, not in seconds.
constexpr double CURSOR_BLINK_FRAMES = 30;
constexpr Rgb FIELD_FILL{10, 10, 40};

// Left and top edges inclusive, right and bottom exclusive.
bool contains(const IRect& rect, int x, int y) {
    // With x = 20 and w = 120, columns 20 to 139 are inside and 140 is not, so two rectangles side
    // by side never both claim a point.
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// Accepts V with either Ctrl key or with the GUI key, which is Command on a Mac.
bool is_paste_key(const SDL_Keysym& key) {
    return key.sym == SDLK_v && (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
}

}  // namespace

std::string _get_clipboard_text() {
    return clipboard::read_text();
}

Button::Button(IRect rect_, std::string text_, Rgb color_, std::optional<Rgb> hover_color_,
               Rgb text_color_)
    : rect(rect_),
      text(std::move(text_)),
      color(color_),
      hover_color(hover_color_.value_or(color_)),
      text_color(text_color_) {}

// Motion only updates the hover flag and returns false, so the button has to be given motion
// events too, or presses on it are not recognised.
bool Button::handle_event(const SDL_Event& event) {
    if (!active) {
        return false;
    }
    switch (event.type) {
        case SDL_MOUSEMOTION:
            hovered = contains(rect, event.motion.x, event.motion.y);
            return false;
        case SDL_MOUSEBUTTONDOWN:
            // The press position is not tested: the hover flag of the last motion decides.
            return hovered;
        default:
            return false;
    }
}

void Button::draw(Canvas& surface) const {
    if (!active) {
        return;
    }
    surface.fill_rect(rect, hovered ? hover_color : color, BUTTON_CORNER_RADIUS);
    surface.rect_outline(rect, BUTTON_OUTLINE_PX, WHITE, BUTTON_CORNER_RADIUS);
    surface.note_shape(rect, "button", text);
    // A label too wide for its button is drawn smaller, so that it stays inside the outline.
    const IRect inside_outline = grown(rect, -BUTTON_OUTLINE_PX);
    TextRenderer::shared().draw_label(surface, text, label_px, text_color, inside_outline);
}

// An inactive button ignores motion, so a hover flag left set would go stale. Once active again,
// the button would take a press anywhere as its own until the next motion.
void Button::set_active(bool active_) {
    active = active_;
    if (!active) {
        hovered = false;
    }
}

TextInput::TextInput(IRect rect_, std::string placeholder_, int max_length_,
                     ClipboardReader clipboard_)
    : rect(rect_),
      placeholder(std::move(placeholder_)),
      max_length(max_length_),
      clipboard(std::move(clipboard_)) {}

bool TextInput::handle_event(const SDL_Event& event) {
    // Reads and clears the flag on every event, so a paste can swallow a letter only from the
    // event right after it.
    const bool swallow_letter = std::exchange(swallow_paste_letter_, false);
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // A press outside the field takes the focus away.
            active = contains(rect, event.button.x, event.button.y);
            return false;
        case SDL_KEYDOWN:
            if (!active) {
                return false;
            }
            if (is_paste_key(event.key.keysym)) {
                paste();
                // SDL can report the V of the shortcut as typed text as well, which would put a
                // "v" behind the pasted text.
                swallow_paste_letter_ = true;
                return false;
            }
            if (event.key.keysym.sym == SDLK_RETURN) {
                return true;
            }
            if (event.key.keysym.sym == SDLK_BACKSPACE) {
                // std::string's own pop_back would remove one byte and could leave half of a UTF-8
                // character.
                unicode::pop_back(text);
            }
            return false;
        case SDL_TEXTINPUT: {
            const std::string_view typed = event.text.text;
            const bool paste_letter = swallow_letter && (typed == "v" || typed == "V");
            if (active && !paste_letter) {
                type(typed);
            }
            return false;
        }
        default:
            return false;
    }
}

// Adds to the end of the text, without unprintable characters, and cuts the result to the limit.
// With a limit of 200 and 190 characters present, a paste of 30 keeps its first 10. Without a
// clipboard reader it does nothing.
void TextInput::paste() {
    if (!clipboard) {
        return;
    }
    const std::string pasted = clipboard();
    if (pasted.empty()) {
        return;
    }
    text += unicode::keep_printable(pasted);
    text = std::string(unicode::prefix(text, static_cast<std::size_t>(std::max(max_length, 0))));
}

void TextInput::type(std::string_view typed) {
    // One unprintable character rejects the whole piece, whereas paste() drops such characters and
    // keeps the rest.
    if (typed.empty() || !unicode::all_printable(typed)) {
        return;
    }
    // A negative limit counts as 0; cast directly to size_t it would become a huge number.
    if (unicode::length(text) < static_cast<std::size_t>(std::max(max_length, 0))) {
        text += typed;
    }
}

void TextInput::update(double dt) {
    cursor_timer += dt;
    // Strictly greater, so with dt = 1 the cursor changes on every 31st update.
    if (cursor_timer > CURSOR_BLINK_FRAMES) {
        cursor_visible = !cursor_visible;
        cursor_timer = 0;
    }
}

void TextInput::draw(Canvas& surface) const {
    surface.fill_rect(rect, FIELD_FILL);
    surface.note_shape(rect, "text field");
    surface.rect_outline(rect, 2, active ? NEON_CYAN : DIM_WHITE, FIELD_CORNER_RADIUS);

    const bool empty = text.empty();
    const std::string& content = empty ? placeholder : text;
    TextRenderer& fonts = TextRenderer::shared();
    const TextSize size = fonts.measure(content, FIELD_TEXT_PX);
    const int left = rect.x + FIELD_PADDING_X;
    // Centres the text by its measured height: 24 px of text in a field 40 px high starts 8 px
    // below the top.
    const int top = rect.y + rect.h / 2 - size.h / 2;

    // Text wider than the field is cut at its edge. The old clip has to be put back at the end, or
    // everything drawn later would be cut to this field.
    const IRect saved_clip = surface.clip();
    surface.set_clip({rect.x + FIELD_CLIP_INSET, rect.y + FIELD_CLIP_INSET,
                      rect.w - 2 * FIELD_CLIP_INSET, rect.h - 2 * FIELD_CLIP_INSET});
    fonts.draw(surface, content, FIELD_TEXT_PX, empty ? DIM_WHITE : WHITE, left, top);
    if (active && cursor_visible) {
        // Measured from what is shown, so in an empty field the cursor stands after the
        // placeholder.
        const double cursor_x = left + size.w + CURSOR_GAP;
        surface.line({cursor_x, static_cast<double>(rect.y + CURSOR_INSET_Y)},
                     {cursor_x, static_cast<double>(rect.y + rect.h - CURSOR_INSET_Y)}, 2, WHITE);
    }
    surface.set_clip(saved_clip);
}

// Takes the text whole or not at all, since a path cut to the limit would name something else. A
// refusal leaves the field as it was.
void TextInput::offer_text(const std::string& offered) {
    if (unicode::all_printable(offered) &&
        unicode::length(offered) <= static_cast<std::size_t>(max_length)) {
        text = offered;
    }
}

// Trims a copy, so the field itself keeps its spaces: "  a b " is returned as "a b". Spaces within
// the text stay.
std::string TextInput::get_text() const {
    constexpr std::string_view whitespace = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(whitespace);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(whitespace);
    return text.substr(first, last - first + 1);
}
