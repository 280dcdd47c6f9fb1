// The random source: a Mersenne Twister seeded from the system, drawn from under a lock.
#include "platform/random.h"

#include <mutex>
#include <random>

namespace game_random {
namespace {

// One generator behind a lock: draws are rare (a few per spawned obstacle or particle).
struct Source {
    std::mutex lock;
    std::mt19937_64 engine{std::random_device{}()};
};

Source& source() {
    static Source instance;
    return instance;
}

}  // namespace

double uniform(double low, double high) {
    Source& s = source();
    std::lock_guard guard(s.lock);
    return std::uniform_real_distribution<double>(low, high)(s.engine);
}

std::size_t index(std::size_t count) {
    Source& s = source();
    std::lock_guard guard(s.lock);
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(s.engine);
}

void seed(std::uint64_t value) {
    Source& s = source();
    std::lock_guard guard(s.lock);
    s.engine.seed(value);
}

}  // namespace game_random

std::uint64_t SeededRandom::next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The top 53 bits as a real in [0, 1): exact in a double.
double SeededRandom::uniform(double low, double high) {
    constexpr double UNIT = 1.0 / 9007199254740992.0;  // 2^-53
    return low + (high - low) * (static_cast<double>(next() >> 11) * UNIT);
}

std::size_t SeededRandom::index(std::size_t count) {
    const auto drawn = static_cast<std::size_t>(uniform(0, static_cast<double>(count)));
    return drawn < count ? drawn : count - 1;
}
