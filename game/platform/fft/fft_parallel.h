// The long transforms' way of using both cores: a range of independent pieces of work split in two,
// one half on a second thread. Where no second thread can be started, the calling thread does both
// halves, so work is never lost. The pieces' results do not depend on where the range is split
// (the tests compare the band filter on one thread and on two to the last bit).
#pragma once

#include <cstddef>
#include <functional>

namespace fft {

// Calls work(worker, begin, end) for [first, last) split at a multiple of `grain` from `first`:
// worker 0 on the calling thread, worker 1 on a thread of its own, joined before returning. A
// range of at most `grain` runs whole as worker 0. `work` must not throw (any thread).
void split_over_two_threads(std::size_t first, std::size_t last, std::size_t grain,
                            const std::function<void(int, std::size_t, std::size_t)>& work);

// Whether split_over_two_threads starts its second thread (the default), or runs the whole range
// on the calling thread as worker 0: process-wide, for comparing the two (any thread).
void use_second_thread(bool use);

}  // namespace fft
