// Thinning a band's patterns: strongest chunk first, each kept only when no kept pattern lies
// closer than the difficulty's gap. Steady thins Intense and Relaxed thins Steady, so the three
// lists nest.
#include "audio/difficulty.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <set>

namespace {

constexpr double STEADY_GAP_S = 0.18;
constexpr double RELAXED_GAP_S = 0.5;
// Pattern times are multiples of one chunk's length; a gap that equals the least one exactly
// (to rounding) is kept.
constexpr double GAP_TOLERANCE_S = 1e-9;

std::vector<ObstaclePattern> thin(const std::vector<ObstaclePattern>& patterns, double gap) {
    std::vector<std::size_t> by_strength(patterns.size());
    std::iota(by_strength.begin(), by_strength.end(), std::size_t{0});
    // Ties go to the earlier pattern, so the choice depends on nothing but the list.
    std::stable_sort(by_strength.begin(), by_strength.end(), [&](std::size_t a, std::size_t b) {
        return patterns[a].energy > patterns[b].energy;
    });
    std::set<double> kept_times;
    std::vector<bool> kept(patterns.size(), false);
    for (const std::size_t i : by_strength) {
        const double t = patterns[i].time_s;
        const auto next = kept_times.lower_bound(t);
        if (next != kept_times.end() && *next - t < gap - GAP_TOLERANCE_S) {
            continue;
        }
        if (next != kept_times.begin() && t - *std::prev(next) < gap - GAP_TOLERANCE_S) {
            continue;
        }
        kept_times.insert(t);
        kept[i] = true;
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

double least_pattern_gap(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Steady:
            return STEADY_GAP_S;
        case Difficulty::Relaxed:
            return RELAXED_GAP_S;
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
            return thin(intense, STEADY_GAP_S);
        case Difficulty::Relaxed:
            return thin(thin(intense, STEADY_GAP_S), RELAXED_GAP_S);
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
