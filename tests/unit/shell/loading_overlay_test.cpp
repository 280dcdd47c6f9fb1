// What a running load shows: the download's progress on the bar and in the status, and the
// loading overlay's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/fake_song_loader.h"

namespace {

// Checks what the player sees of a load, partly through the published messages and progress of a
// fake load and partly by reading pixels from the canvas. The pixel tests set the loading fields
// by hand through show(), which draws one frame at a fixed time. The hint test instead parks a
// real loading task at a gate and draws under state_lock.
class LoadingOverlay : public GameWithFakeLoader {
  protected:
    void show(double progress, std::uint64_t ticks_ms) {
        // The menu's clock is replaced by a constant, so the animations depend only on the ticks
        // passed in and two frames can be compared.
        game->menu->ticks_ms = [ticks_ms] { return ticks_ms; };
        game->loading = true;
        game->loading_message = "Analyzing frequencies...";
        game->loading_progress = progress;
        game->draw();
    }

    std::vector<std::uint32_t> frame() const {
        const Canvas& screen = game->screen;
        // The pixels are copied because the next draw overwrites the canvas.
        return {screen.pixels(), screen.pixels() + screen.width() * screen.height()};
    }
};

// The bar moves from 0.3 toward 0.6 with the share downloaded; with no size known it stays and
// the status counts the bytes.
TEST_F(LoadingOverlay, TheDownloadsProgressMovesTheBarAndTheStatus) {
    // With 3'300'000 of 7'759'462 bytes the share is 42%, and the bar stands at about 0.428. The 9
    // MiB report exceeds the stated size, so the percentage is dropped and the bar stops at 0.6. A
    // size of 0 is treated like no size.
    fake->progress_reports = {
        {LoadStage::Downloading, 0, 7'759'462},
        {LoadStage::Downloading, 3'300'000, 7'759'462},
        {LoadStage::Downloading, 9 * MIB, 7'759'462},
        {LoadStage::Downloading, 3'300'000, std::nullopt},
        {LoadStage::Downloading, 5 * MIB, 0},
        {LoadStage::Decoding, 0, std::nullopt},
    };
    load_to_the_end();
    struct Expected {
        const char* message;
        double progress;
    };
    const Expected expected[] = {
        {"Downloading audio... 0% (0.0 of 7.4 MiB)", 0.3},
        {"Downloading audio... 42% (3.1 of 7.4 MiB)", 0.3 + 0.3 * 3'300'000 / 7'759'462.0},
        {"Downloading audio... 9.0 MiB", 0.6},
        {"Downloading audio... 3.1 MiB", 0.3},
        {"Downloading audio... 5.0 MiB", 0.3},
        {"Decoding audio...", 0.6},
    };
    // After extract and the download's arrival come the reports.
    ASSERT_GE(fake->published.size(), 2 + std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fake->published[2 + i].message, expected[i].message) << i;
        EXPECT_DOUBLE_EQ(fake->published[2 + i].progress, expected[i].progress) << i;
    }
    EXPECT_EQ(game->loading_message, "Ready!");
}

TEST_F(LoadingOverlay, TheBarFillsTruncatedWholePixelsOfThree100) {
    // The sums are left as sums so that truncation to whole pixels meets their floating-point
    // rounding: 0.7 must give 210 pixels, not 209.
    const struct {
        double progress;
        int fill_px;
    } rows[] = {{0.1, 30}, {0.6 + 0.1 * 1, 210}, {0.6 + 0.1 * 3, 270}, {1.0, 300}, {0.0, 0}};
    const Rgb track{40, 40, 40};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.progress);
        show(row.progress, 0);
        const Canvas& screen = game->screen;
        // An empty bar has no last filled pixel, and a full one has no track left, so each end of
        // the range skips one group of checks.
        if (row.fill_px > 0) {
            EXPECT_EQ(screen.rgb_at(490, 382), NEON_CYAN);
            EXPECT_EQ(screen.rgb_at(490 + row.fill_px - 1, 385), NEON_CYAN);
        }
        if (row.fill_px < 300) {
            EXPECT_EQ(screen.rgb_at(490 + row.fill_px, 382), track);
            EXPECT_EQ(screen.rgb_at(789, 385), track);
        }
        EXPECT_NE(screen.rgb_at(490, 386), NEON_CYAN) << "the bar is 6 pixels high";
    }
}

TEST_F(LoadingOverlay, TheTitleCyclesThroughFourDotCountsEveryHalfSecond) {
    // The menu under the overlay animates too; the title's solid cyan pixels tell the dots.
    const auto title_pixels = [&](std::uint64_t ticks) {
        show(0.5, ticks);
        int count = 0;
        // These rows hold the title and end above the bar, whose cyan would otherwise be counted
        // too.
        for (int y = 300; y < 345; ++y) {
            for (int x = 0; x < game->screen.width(); ++x) {
                count += game->screen.rgb_at(x, y) == NEON_CYAN;
            }
        }
        return count;
    };
    // The cycle lasts 2000 ms: no dots up to 499, one from 500, two from 1000, three up to 1999,
    // then none again.
    const int no_dots = title_pixels(0);
    EXPECT_EQ(title_pixels(499), no_dots);
    const int one_dot = title_pixels(500);
    const int two_dots = title_pixels(1000);
    const int three_dots = title_pixels(1999);
    EXPECT_GT(one_dot, no_dots);
    EXPECT_GT(two_dots, one_dot);
    EXPECT_GT(three_dots, two_dots);
    EXPECT_EQ(title_pixels(2000), no_dots);
}

TEST_F(LoadingOverlay, IsDrawnOnlyWhileLoadingAndOnlyOverTheMenu) {
    show(0.5, 0);
    const std::vector<std::uint32_t> loading_frame = frame();
    game->loading = false;
    game->draw();
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole frames of pixels.
    EXPECT_TRUE(frame() != loading_frame);

    game->player = std::make_shared<PlayerShip>(CHARACTERS[0]);
    game->start_level(0);
    game->draw();
    const std::vector<std::uint32_t> play_frame = frame();
    game->loading = true;
    game->draw();
    EXPECT_TRUE(frame() == play_frame) << "nothing of the overlay over play";
}

// "Esc to cancel" stands under the bar while the load can be cancelled, and not once the song is
// published.
TEST_F(LoadingOverlay, SaysEscToCancelUntilTheSongIsPublished) {
    const auto hint_pixels = [&] {
        game->menu->ticks_ms = [] { return 0; };
        {
            // The loading task lives on while this draws, so the shared state is read under its
            // lock.
            std::lock_guard guard(game->state_lock);
            game->draw();
        }
        int count = 0;
        for (int y = 394; y < 416; ++y) {
            for (int x = 540; x < 740; ++x) {
                count += game->screen.rgb_at(x, y) == DIM_WHITE;
            }
        }
        return count;
    };
    fake->gated_step = Step::Download;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    EXPECT_GT(hint_pixels(), 20);

    start_over();
    // At HoldReady the song is already published while the overlay still shows, so Escape has
    // nothing left to cancel and the hint is gone.
    fake->gated_step = Step::HoldReady;
    submit("https://example.com/song");
    fake->gate.wait_for_arrival();
    EXPECT_EQ(hint_pixels(), 0);
}

}  // namespace
