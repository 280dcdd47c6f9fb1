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
