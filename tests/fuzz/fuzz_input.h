// Turns a fuzzer's byte string into typed values. Reading past the end yields zeros, so every
// byte string is a valid input and the fuzzer never wastes runs on rejected ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }

    std::uint8_t byte() { return empty() ? 0 : data_[pos_++]; }

    template <typename T>
    T raw() {
        T value{};
        const std::size_t n = std::min(sizeof(T), size_ - std::min(pos_, size_));
        std::memcpy(&value, data_ + pos_, n);
        pos_ += n;
        return value;
    }

    // A value in [0, n).
    std::size_t index(std::size_t n) { return n == 0 ? 0 : raw<std::uint16_t>() % n; }

    // Mostly ordinary coordinates, often the values that break arithmetic: NaN, infinities,
    // huge magnitudes, negative zero, subnormals, and any bit pattern at all.
    double real() {
        static constexpr double specials[] = {
            std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::max(),
            std::numeric_limits<double>::lowest(),
            std::numeric_limits<double>::denorm_min(),
            -0.0,
            1e300,
            -1e300,
            3e9,
            -3e9,
            2147483647.5,
            -2147483648.5,
            0.5,
        };
        switch (byte() % 4) {
            case 0:
                return specials[index(std::size(specials))];
            case 1:
                return raw<double>();
            default:
                return raw<std::int16_t>() / 8.0;
        }
    }

    // Mostly small integers, sometimes the extremes of int.
    int integer() {
        switch (byte() % 4) {
            case 0:
                return raw<std::int32_t>();
            default:
                return raw<std::int16_t>();
        }
    }

    // Up to max_size arbitrary bytes.
    std::string bytes(std::size_t max_size) {
        const std::size_t n = std::min(index(max_size + 1), size_ - std::min(pos_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }

    // Everything not read yet.
    std::string rest() {
        std::string out;
        if (!empty()) {
            out.assign(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
            pos_ = size_;
        }
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
