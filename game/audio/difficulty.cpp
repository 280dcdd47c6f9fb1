// Thinning a band's patterns: strongest chunk first, each kept only when it keeps the
// difficulty's rate in every second and a least gap to its neighbours. Steady thins Intense and
// Relaxed thins Steady, so the three lists nest.
#include "audio/difficulty.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <set>

namespace {

// What a thinner difficulty keeps: at most `per_second` patterns in any second (its ends
// included), none closer than `least_gap` to another.
struct Thinning {
    std::size_t per_second;
    double least_gap_s;
};
constexpr Thinning STEADY{6, 0.09};
constexpr Thinning RELAXED{2, 0.25};
constexpr double WINDOW_S = 1.0;
// Pattern times are multiples of one chunk's length: a distance that equals a limit (to
// rounding) counts as equal.
constexpr double TOLERANCE_S = 1e-9;

// Whether a pattern at `t` fits among the kept times: its neighbours far enough, and no run of
// per_second + 1 kept times with it inside one second.
bool fits(const std::set<double>& kept, double t, const Thinning& rule) {
    std::vector<double> around;
    auto before = kept.lower_bound(t);
    for (std::size_t i = 0; i < rule.per_second && before != kept.begin(); ++i) {
        around.insert(around.begin(), *--before);
    }
    const std::size_t at = around.size();
    around.push_back(t);
    auto after = kept.lower_bound(t);
    for (std::size_t i = 0; i < rule.per_second && after != kept.end(); ++i, ++after) {
        around.push_back(*after);
    }
    if ((at > 0 && t - around[at - 1] < rule.least_gap_s - TOLERANCE_S) ||
        (at + 1 < around.size() && around[at + 1] - t < rule.least_gap_s - TOLERANCE_S)) {
        return false;
    }
    for (std::size_t first = 0; first + rule.per_second < around.size(); ++first) {
        if (around[first + rule.per_second] - around[first] <= WINDOW_S + TOLERANCE_S) {
            return false;
        }
    }
    return true;
}

std::vector<ObstaclePattern> thin(const std::vector<ObstaclePattern>& patterns,
                                  const Thinning& rule) {
    std::vector<std::size_t> by_strength(patterns.size());
    std::iota(by_strength.begin(), by_strength.end(), std::size_t{0});
    // Ties go to the earlier pattern, so the choice depends on nothing but the list.
    std::stable_sort(by_strength.begin(), by_strength.end(), [&](std::size_t a, std::size_t b) {
        return patterns[a].energy > patterns[b].energy;
    });
    std::set<double> kept_times;
    std::vector<bool> kept(patterns.size(), false);
    for (const std::size_t i : by_strength) {
        if (fits(kept_times, patterns[i].time_s, rule)) {
            kept_times.insert(patterns[i].time_s);
            kept[i] = true;
        }
    }
    std::vector<ObstaclePattern> result;
    result.reserve(kept_times.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (kept[i]) {
            result.push_back(patterns[i]);
        }
    }
    return result;
}

}  // namespace

std::size_t most_patterns_per_second(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Steady:
            return STEADY.per_second;
        case Difficulty::Relaxed:
            return RELAXED.per_second;
        case Difficulty::Intense:
            break;
    }
    return 0;
}

std::vector<ObstaclePattern> patterns_for_difficulty(const std::vector<ObstaclePattern>& intense,
                                                     Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Intense:
            return intense;
        case Difficulty::Steady:
            return thin(intense, STEADY);
        case Difficulty::Relaxed:
            return thin(thin(intense, STEADY), RELAXED);
    }
    return intense;
}

std::string_view difficulty_name(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Steady:
            return "Steady";
        case Difficulty::Relaxed:
            return "Relaxed";
        case Difficulty::Intense:
            break;
    }
    return "Intense";
}
