// The recent songs on the address screen: a heading and up to ten rows below LOAD SONG, in two
// columns, newest first; a click (or a controller's A on one) asks the Game to load it again.
#include "menu/menu.h"
#include "platform/text/text.h"

namespace {

constexpr int HEADING_TOP = 532;
constexpr int HEADING_PX = 16;
constexpr int FIRST_ROW_TOP = 556;
constexpr int ROW_HEIGHT = 26;
constexpr int ROW_PITCH = 30;
constexpr int ROWS_PER_COLUMN = 5;
constexpr int COLUMN_WIDTH = 450;
constexpr int COLUMN_GAP = 20;
constexpr int ROW_LABEL_PX = 16;
constexpr Rgb ROW_FILL{22, 22, 56};
constexpr Rgb ROW_HOVER{50, 50, 110};

}  // namespace

void MenuSystem::set_recent_songs(const std::vector<std::string>& lines) {
    recent_buttons.clear();
    const int left = w / 2 - COLUMN_WIDTH - COLUMN_GAP / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int column = static_cast<int>(i) / ROWS_PER_COLUMN;
        const int row = static_cast<int>(i) % ROWS_PER_COLUMN;
        Button button({left + column * (COLUMN_WIDTH + COLUMN_GAP), FIRST_ROW_TOP + row * ROW_PITCH,
                       COLUMN_WIDTH, ROW_HEIGHT},
                      lines[i], ROW_FILL, ROW_HOVER, WHITE);
        button.label_px = ROW_LABEL_PX;
        recent_buttons.push_back(std::move(button));
    }
    // The focus may have pointed into the old rows.
    focus_state_.reset();
}

void MenuSystem::_handle_recent_songs(const SDL_Event& event) {
    std::optional<int> chosen;
    for (std::size_t i = 0; i < recent_buttons.size(); ++i) {
        if (_clicked(recent_buttons[i], event)) {
            chosen = static_cast<int>(i);
        }
    }
    // After the loop: the Game may replace the rows.
    if (chosen && on_recent_chosen) {
        on_recent_chosen(*chosen);
    }
}

void MenuSystem::_draw_recent_songs() {
    if (recent_buttons.empty()) {
        return;
    }
    TextRenderer::shared().draw_centered_x(screen, "RECENT SONGS", HEADING_PX, DIM_WHITE, w / 2,
                                           HEADING_TOP);
    for (const Button& button : recent_buttons) {
        button.draw(screen);
    }
}
