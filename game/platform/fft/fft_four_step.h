// Complex DFTs of long signals as four steps of short FFTW transforms: the signal seen as a table
// of n1 rows by n2 columns, a transform of every row, a twiddle factor for every value, and a
// transform of every column. Planning costs only the short lengths (milliseconds, where FFTW's own
// plan for ten million points spends up to a second building twiddle tables), the data stays in
// the caller's array, and the rows and the columns are shared between two threads.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/fft/fft.h"
#include "platform/fft/fft_roots.h"

namespace fft {

enum class Direction { Forward = -1, Backward = 1 };

class LongDft {
  public:
    // The longest short transform used for a row or a column.
    static constexpr std::size_t MAX_SHORT_LENGTH = 32768;

    // The transform of the smallest length >= `length` that is a product of two lengths FFTW
    // transforms fast (2^a 3^b 5^c 7^d, each at most MAX_SHORT_LENGTH); `length` is at most
    // MAX_SHORT_LENGTH^2 (any thread).
    static LongDft at_least(std::size_t length, Direction direction);

    std::size_t size() const { return rows_ * row_length_; }
    std::size_t rows() const { return rows_; }
    std::size_t row_length() const { return row_length_; }

    // Writes rows [first_row, first_row + count) of the input into `buffer`:
    // buffer[r * row_length() + c] = a[first_row + r + rows() * c]. Called from two threads at
    // once for different rows; must not throw.
    using RowSource =
        std::function<void(std::size_t first_row, std::size_t count, ComplexF* buffer)>;

    // out[t] = sum over j of a[j] e^(sign 2 pi i j t / size()) for t < size(), in natural order,
    // where `source` supplies a and sign is the direction's. `out` holds size() values and may
    // not be read by `source`. Runs on the calling thread and one more.
    void run(ComplexF* out, const RowSource& source) const;

  private:
    LongDft(std::size_t rows, std::size_t row_length, Direction direction);

    std::size_t rows_;
    std::size_t row_length_;
    Direction direction_;
    UnitRoots twiddles_;
};

}  // namespace fft
