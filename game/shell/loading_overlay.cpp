// What a running load shows: the download's status line and bar, and the loading overlay over
// the address screen.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/text/text.h"
#include "shell/game.h"
#include "shell/loading_progress.h"

namespace {

constexpr double BYTES_PER_MIB = 1024.0 * 1024.0;

std::string mebibytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / BYTES_PER_MIB);
    return text;
}

// "Downloading audio... 42% (3.1 of 7.4 MiB)", or the bytes so far when the size is unknown (or
// proves wrong).
std::string download_status(const LoadProgress& progress) {
    const std::string so_far = mebibytes(progress.downloaded_bytes);
    if (!progress.total_bytes || *progress.total_bytes <= 0 ||
        progress.downloaded_bytes > *progress.total_bytes) {
        return "Downloading audio... " + so_far + " MiB";
    }
    const auto percent = progress.downloaded_bytes * 100 / *progress.total_bytes;
    return "Downloading audio... " + std::to_string(percent) + "% (" + so_far + " of " +
           mebibytes(*progress.total_bytes) + " MiB)";
}

}  // namespace

// The bar moves from 0.3 toward 0.6 with the share downloaded; it holds still while the size is
// unknown.
void Game::_show_download_progress() {
    std::optional<LoadProgress> progress;
    {
        std::lock_guard guard(progress_lock_);
        if (unshown_progress_of_ == load_control.get()) {
            progress = unshown_progress_;
        }
        unshown_progress_.reset();
    }
    if (!progress || !load_control) {
        return;
    }
    double share = 0;
    if (progress->total_bytes && *progress->total_bytes > 0) {
        share = std::clamp(static_cast<double>(progress->downloaded_bytes) /
                               static_cast<double>(*progress->total_bytes),
                           0.0, 1.0);
    }
    loading_progress = PROGRESS_RESOLVED + (PROGRESS_DECODED - PROGRESS_RESOLVED) * share;
    loading_message = download_status(*progress);
}

void Game::_draw_loading_overlay() {
    TextRenderer& text = TextRenderer::shared();
    const int center_x = screen.width() / 2;
    screen.fill_rect({0, 0, screen.width(), screen.height()}, Rgba(BLACK, 200));

    const auto dots = static_cast<std::size_t>((menu->ticks_ms() / 500) % 4);
    text.draw_centered_x(screen, "Loading" + std::string(dots, '.'), 36, NEON_CYAN, center_x, 300);
    if (!loading_message.empty()) {
        text.draw_centered_x(screen, loading_message, 20, DIM_WHITE, center_x, 350);
    }

    constexpr IRect track{490, 380, 300, 6};
    screen.fill_rect(track, Rgba(40, 40, 40));
    const int fill_width = static_cast<int>(track.w * loading_progress);
    screen.fill_rect({track.x, track.y, fill_width, track.h}, Rgba(NEON_CYAN));
    if (load_control) {
        text.draw_centered_x(screen, "Esc to cancel", 16, DIM_WHITE, center_x, 396);
    }
}
