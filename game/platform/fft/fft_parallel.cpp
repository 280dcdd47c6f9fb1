// Two-way split of the long transforms' work.
#include "platform/fft/fft_parallel.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace fft {
namespace {

// A split looks at this only at its start, so changing it from another thread never affects a
// split already running.
std::atomic<bool> second_thread_used{true};

}  // namespace

void use_second_thread(bool use) {
    second_thread_used = use;
}

void split_over_two_threads(std::size_t first, std::size_t last, std::size_t grain,
                            const std::function<void(int, std::size_t, std::size_t)>& work) {
    if (last <= first + grain || !second_thread_used) {
        work(0, first, last);
        return;
    }
    const std::size_t pieces = (last - first + grain - 1) / grain;
    // Rounding up gives worker 0 the extra piece: for [0, 10) with grain 4 there are 3 pieces, so
    // middle is 8. At least two pieces exist here, so middle stays below last.
    const std::size_t middle = first + (pieces + 1) / 2 * grain;
    try {
        std::thread second([&] { work(1, middle, last); });
        work(0, first, middle);
        second.join();
    } catch (const std::system_error&) {
        // No second thread: this one does the rest.
        work(0, first, middle);
        work(1, middle, last);
    }
}

}  // namespace fft
