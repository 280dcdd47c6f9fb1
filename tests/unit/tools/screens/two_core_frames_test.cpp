// Frames drawn by two threads against frames drawn by one: every screen of the screens tool,
// byte for byte, with the helper thread seen to take part.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/canvas_helper.h"
#include "screen_registry.h"
#include "shell/game.h"

namespace {

std::vector<std::uint32_t> frame_of(const ScreenEntry& screen, int threads) {
    set_drawing_threads(threads);
    const auto game = draw_screen(screen, false);
    const std::uint32_t* pixels = game->screen.pixels();
    return {pixels, pixels + static_cast<std::size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT};
}

class TwoCoreFrames : public ::testing::Test {
  protected:
    void TearDown() override { set_drawing_threads(2); }
};

TEST_F(TwoCoreFrames, EveryScreenMatchesTheOneCoreFrame) {
    const std::uint64_t helper_runs_before = canvas_detail::helper_runs();
    for (const auto& [name, screen] : registered_screens()) {
        const std::vector<std::uint32_t> one_core = frame_of(screen, 1);
        EXPECT_TRUE(frame_of(screen, 2) == one_core) << name;
    }
    // The helper wakes when the scheduler lets it; on a busy machine it may have missed every
    // flush above, so the heaviest screen is drawn again until it has taken part.
    const ScreenEntry& play = registered_screens().at("play_flight");
    const std::vector<std::uint32_t> one_core = frame_of(play, 1);
    for (int attempt = 0; attempt < 50 && canvas_detail::helper_runs() == helper_runs_before;
         ++attempt) {
        ASSERT_TRUE(frame_of(play, 2) == one_core);
    }
    EXPECT_GT(canvas_detail::helper_runs(), helper_runs_before);
}

}  // namespace
