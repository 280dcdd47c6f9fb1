// The obstacle check: the obstacle's pixels found by drawing the tunnel with and without it.
#include "obstacle_contrast.h"

#include <algorithm>
#include <cstdio>

#include "layout_check.h"
#include "shell/game.h"

namespace {

// Serves as the reach of the edge, the reach of the surround and the margin of the scanned box, so
// the three stay in step.
constexpr int BAND_PX = 3;

// The tunnel as the play scene draws it under the obstacles (no shake: the check looks at the
// picture, not at a jolt).
Canvas tunnel_frame(const Game& game) {
    // A canvas of the game's own size, so pixels compare one to one; the game's frame is left
    // untouched.
    Canvas frame(game.screen.width(), game.screen.height());
    frame.fill(SPACE_BLACK);
    game.tunnel.draw_stars(frame);
    // Without a ship the tunnel is drawn as seen from its middle.
    const double x = game.player ? game.player->x : 0;
    const double y = game.player ? game.player->y : 0;
    game.tunnel.draw_tunnel(frame, x, y);
    return frame;
}

// Takes a copy because nth_element reorders it. The list must not be empty, as size() - 1 would
// wrap round. The position is rounded down: 12 values at 0.9 give 9.9, so index 9.
double percentile(std::vector<double> values, double share) {
    const auto at = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) * share);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

double obstacle_contrast(const Game& game, std::size_t obstacle_index) {
    // Both canvases must come out alike before the obstacle is drawn, since any other difference
    // would be counted as part of it.
    const Canvas behind = tunnel_frame(game);
    Canvas with = tunnel_frame(game);
    game.obstacles[obstacle_index].draw(with);
    return edge_contrast(behind, with);
}

double edge_contrast(const Canvas& behind, const Canvas& with) {
    const int width = with.width();
    const int height = with.height();
    std::vector<char> own(static_cast<std::size_t>(width) * height, 0);
    // Starts as an inside-out box, so the first changed pixel sets all four sides, and right stays
    // -1 if there is none.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A pixel the shape paints in the very colour behind it counts as tunnel, as a player
            // could not tell it apart either.
            if (with.rgb_at(x, y) != behind.rgb_at(x, y)) {
                own[static_cast<std::size_t>(y) * width + x] = 1;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // 21 is the highest ratio, so a shape with nothing on screen is never reported as faint.
    if (right < 0) {
        return 21;
    }
    const auto is_own = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height &&
               own[static_cast<std::size_t>(y) * width + x] != 0;
    };
    // Whether a pixel of the other kind lies within BAND_PX (a square's reach) of (x, y).
    const auto near_other = [&](int x, int y, bool inside) {
        for (int dy = -BAND_PX; dy <= BAND_PX; ++dy) {
            for (int dx = -BAND_PX; dx <= BAND_PX; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                // Neighbours off the canvas are skipped. is_own calls them not own, so without
                // this test a shape cut off by the screen's border would gain a false edge there.
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && is_own(nx, ny) != inside) {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<double> edge;
    std::vector<double> around;
    // Only the obstacle's box, widened by the band, holds edge or surround pixels.
    for (int y = std::max(0, top - BAND_PX); y <= std::min(height - 1, bottom + BAND_PX); ++y) {
        for (int x = std::max(0, left - BAND_PX); x <= std::min(width - 1, right + BAND_PX); ++x) {
            const bool inside = is_own(x, y);
            if (near_other(x, y, inside)) {
                (inside ? edge : around)
                    .push_back(luminance(inside ? with.rgb_at(x, y) : behind.rgb_at(x, y)));
            }
        }
    }
    // Happens when the shape changes every pixel: nothing is left around it to compare with.
    if (edge.empty() || around.empty()) {
        return 21;
    }
    const double tunnel = percentile(around, 0.5);
    // Either tone is enough. With the tunnel at 0.2, a light tone of 0.7 gives 0.75 / 0.25 = 3 and
    // a dark one of 0.1 gives 0.25 / 0.15 = 1.67, so the result is 3.
    return std::max(contrast(percentile(edge, 0.9), tunnel),
                    contrast(percentile(edge, 0.1), tunnel));
}

std::vector<std::string> faint_obstacles(const Game& game) {
    std::vector<std::string> faint;
    for (std::size_t i = 0; i < game.obstacles.size(); ++i) {
        const Obstacle& obstacle = game.obstacles[i];
        if (obstacle.z < CHECKED_FROM_DEPTH) {
            continue;
        }
        // Each obstacle is measured alone, so one hidden behind another is not noticed. Every call
        // draws the tunnel twice, which makes this the costly step.
        const double ratio = obstacle_contrast(game, i);
        if (ratio < MIN_OBSTACLE_CONTRAST) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "obstacle of type %d at depth %.0f has contrast %.2f:1 with the tunnel",
                          obstacle.type, obstacle.z, ratio);
            faint.emplace_back(line);
        }
    }
    return faint;
}
