// The obstacle check of the layout check: every obstacle of the play scene must stand out from
// the tunnel behind it, so a player sees what to dodge however bright the beat makes the tunnel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Canvas;
class Game;

// Least contrast between an obstacle's edge and the tunnel around it.
inline constexpr double MIN_OBSTACLE_CONTRAST = 3.0;
// Obstacles this near have passed the point where a player dodges them and fade out; the check
// leaves them out.
inline constexpr double CHECKED_FROM_DEPTH = 100;

// The contrast (1 to 21) of one obstacle of the game with the tunnel around it. The obstacle is
// drawn alone over the game's tunnel and stars, and compared with the tunnel without it: the
// pixels it changes are its own, those within 3 px of its boundary its edge, and the unchanged
// pixels within 3 px outside it the tunnel around it. The edge's lightest or darkest tone (its
// 90th or 10th percentile of relative luminance) against the median of the tunnel around it,
// whichever stands out more; 21 for an obstacle that draws nothing on screen.
double obstacle_contrast(const Game& game, std::size_t obstacle_index);

// The same measure for any shape: `with` is `behind` with the shape drawn over it.
double edge_contrast(const Canvas& behind, const Canvas& with);

// Each obstacle at CHECKED_FROM_DEPTH or deeper whose contrast is below MIN_OBSTACLE_CONTRAST,
// with its type, depth and contrast; empty when none.
std::vector<std::string> faint_obstacles(const Game& game);
