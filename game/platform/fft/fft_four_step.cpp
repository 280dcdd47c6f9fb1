// The four-step transform: choice of the table's shape, the short plans, rows, twiddles, columns.
#include "platform/fft/fft_four_step.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fft/fft_parallel.h"
#include "platform/large_memory.h"

namespace fft {
namespace {

// Rows or columns transformed together: a block of columns is gathered with reads of whole cache
// lines, and a block of rows reads the caller's samples in runs of that length.
constexpr std::size_t BLOCK = 16;

// Lengths whose only prime factors are 2, 3, 5 and 7, up to the longest short transform.
const std::vector<std::size_t>& fast_lengths() {
    static const std::vector<std::size_t> lengths = [] {
        std::vector<std::size_t> found;
        for (std::size_t n = 1; n <= LongDft::MAX_SHORT_LENGTH; ++n) {
            std::size_t rest = n;
            for (std::size_t factor : {2, 3, 5, 7}) {
                while (rest % factor == 0) {
                    rest /= factor;
                }
            }
            if (rest == 1) {
                found.push_back(n);
            }
        }
        return found;
    }();
    return lengths;
}

std::size_t fast_length_at_least(std::size_t length) {
    const auto& lengths = fast_lengths();
    const auto found = std::lower_bound(lengths.begin(), lengths.end(), length);
    return found == lengths.end() ? 0 : *found;
}

// Short transforms of `count` contiguous sequences of `length` values, in place, made once per
// process and kept for its life: a song needs a handful of them, and a loading task may still run
// them while the process exits, so they are never destroyed (nor is the table that holds them).
fftwf_plan short_plan(std::size_t length, std::size_t count, Direction direction) {
    static auto& lock = *new std::mutex;
    static auto& plans = *new std::map<std::tuple<std::size_t, std::size_t, int>, fftwf_plan>;
    std::lock_guard guard(lock);
    const auto key = std::make_tuple(length, count, static_cast<int>(direction));
    if (const auto found = plans.find(key); found != plans.end()) {
        return found->second;
    }
    // Planned on an array aligned as every array it will run on (mapped arrays start on a page).
    large_memory::Array<ComplexF> probe(length * count);
    auto* data = reinterpret_cast<fftwf_complex*>(probe.data());
    const int n = static_cast<int>(length);
    fftwf_plan plan;
    {
        std::lock_guard planning(planner_lock());
        plan = fftwf_plan_many_dft(1, &n, static_cast<int>(count), data, nullptr, 1, n, data,
                                   nullptr, 1, n, static_cast<int>(direction), FFTW_ESTIMATE);
    }
    plans.emplace(key, plan);
    return plan;
}

void execute(fftwf_plan plan, ComplexF* data) {
    auto* values = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan, values, values);
}

}  // namespace

LongDft LongDft::at_least(std::size_t length, Direction direction) {
    if (length <= MAX_SHORT_LENGTH) {
        return LongDft(1, fast_length_at_least(std::max<std::size_t>(length, 1)), direction);
    }
    // The smallest product wins; among equal products the squarest, whose rows and columns both
    // stay short enough for the cache.
    std::size_t best_rows = 0;
    std::size_t best_length = 0;
    for (std::size_t rows : fast_lengths()) {
        const std::size_t columns = fast_length_at_least((length + rows - 1) / rows);
        if (columns == 0) {
            continue;
        }
        const std::size_t product = rows * columns;
        const auto imbalance = [](std::size_t a, std::size_t b) {
            return std::max(a, b) / std::min(a, b);
        };
        if (best_rows == 0 || product < best_rows * best_length ||
            (product == best_rows * best_length &&
             imbalance(rows, columns) < imbalance(best_rows, best_length))) {
            best_rows = rows;
            best_length = columns;
        }
    }
    return LongDft(best_rows, best_length, direction);
}

LongDft::LongDft(std::size_t rows, std::size_t row_length, Direction direction)
    : rows_(rows),
      row_length_(row_length),
      direction_(direction),
      twiddles_(rows * row_length, static_cast<int>(direction)) {}

void LongDft::run(ComplexF* out, const RowSource& source) const {
    const std::size_t n1 = rows_;
    const std::size_t n2 = row_length_;
    // Plans and working blocks are made here, before the second thread starts, so a refused
    // allocation is this thread's exception and never a worker's.
    const auto plans_for = [this](std::size_t length, std::size_t total) {
        const std::size_t rest = total % BLOCK;
        return std::make_pair(short_plan(length, std::min(BLOCK, total), direction_),
                              short_plan(length, rest == 0 ? BLOCK : rest, direction_));
    };
    const std::pair<fftwf_plan, fftwf_plan> row_plans = plans_for(n2, n1);
    large_memory::Array<ComplexF> row_blocks(2 * BLOCK * n2);
    const std::size_t row_blocks_count = (n1 + BLOCK - 1) / BLOCK;
    split_over_two_threads(
        0, row_blocks_count, 1, [&](int worker, std::size_t begin, std::size_t end) {
            ComplexF* block = row_blocks.data() + worker * BLOCK * n2;
            for (std::size_t b = begin; b < end; ++b) {
                const std::size_t first = b * BLOCK;
                const std::size_t count = std::min(BLOCK, n1 - first);
                source(first, count, block);
                execute(count == std::min(BLOCK, n1) ? row_plans.first : row_plans.second, block);
                for (std::size_t r = 0; r < count; ++r) {
                    const ComplexF* row = block + r * n2;
                    ComplexF* target = out + (first + r) * n2;
                    if (n1 == 1) {
                        std::memcpy(target, row, n2 * sizeof(ComplexF));
                        continue;
                    }
                    RootSweep twiddle(twiddles_, 0, first + r);
                    for (std::size_t c = 0; c < n2; ++c) {
                        target[c] = ComplexF(ComplexD(row[c]) * twiddle.next());
                    }
                }
            }
        });
    if (n1 == 1) {
        return;
    }
    row_blocks.reset();
    const std::pair<fftwf_plan, fftwf_plan> column_plans = plans_for(n1, n2);
    large_memory::Array<ComplexF> column_blocks(2 * BLOCK * n1);
    const std::size_t column_blocks_count = (n2 + BLOCK - 1) / BLOCK;
    split_over_two_threads(
        0, column_blocks_count, 1, [&](int worker, std::size_t begin, std::size_t end) {
            ComplexF* block = column_blocks.data() + worker * BLOCK * n1;
            for (std::size_t b = begin; b < end; ++b) {
                const std::size_t first = b * BLOCK;
                const std::size_t count = std::min(BLOCK, n2 - first);
                for (std::size_t r = 0; r < n1; ++r) {
                    const ComplexF* from = out + r * n2 + first;
                    for (std::size_t c = 0; c < count; ++c) {
                        block[c * n1 + r] = from[c];
                    }
                }
                execute(count == std::min(BLOCK, n2) ? column_plans.first : column_plans.second,
                        block);
                for (std::size_t r = 0; r < n1; ++r) {
                    ComplexF* to = out + r * n2 + first;
                    for (std::size_t c = 0; c < count; ++c) {
                        to[c] = block[c * n1 + r];
                    }
                }
            }
        });
}

}  // namespace fft
